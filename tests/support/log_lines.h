#pragma once

#include "v/v_GUILogView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mqtest {

// The lines of a log view, without their line breaks.
inline std::vector<std::string> LogLines(v::GUILogView* view) {
    std::vector<std::string> out;
    const std::string text = view->GetText();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// Takes the lines written since the last call.
class LogReader {
public:
    explicit LogReader(v::GUILogView* view) : view(view) {}
    std::vector<std::string> Take() {
        std::vector<std::string> all = LogLines(view);
        std::vector<std::string> out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return out;
    }
    v::GUILogView* view;
    size_t seen = 0;
};

} // namespace mqtest
