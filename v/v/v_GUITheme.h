#pragma once

#include "v/v_Color.h"

#include <string>
#include <unordered_map>

namespace v {

// The process-wide table of the toolkit's default colours, by dotted key. Views copy their
// colours from it in their constructors.
class GUITheme {
public:
    static GUITheme* GetInstance();

    // The colour stored under the key; a key not in the table is added as transparent black.
    Color& GetColor(const std::string& key);

    const std::unordered_map<std::string, Color>& GetColors() const { return colors; }

private:
    GUITheme();
    std::unordered_map<std::string, Color> colors;
};

} // namespace v
