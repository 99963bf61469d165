#pragma once

#include "MQLogView.h"

namespace v {
class GUIGamePadLogView;
}

// The "GAMEPAD" tab: turns the "gamepad." settings into the game-pad log widget's filters and
// time stamps and switches it with "gamepad.enable".
class MQGamePadLogView : public MQLogView {
public:
    explicit MQGamePadLogView(int fontId);

    bool IsEnabled() override;
    void SetEnabled(bool on) override;
    v::GUILogView* GetLogView() override;

    void OnConfig(v::ConfigNotification* notification);

    v::GUIGamePadLogView* GetWidget() const { return widget; }
    v::GUIMenu* GetInputsMenu() const { return inputsMenu; }
    v::GUIMenu* GetMappedMenu() const { return mappedMenu; }
    v::GUIMenu* GetRawMenu() const { return rawMenu; }

protected:
    ~MQGamePadLogView() override;

private:
    void ReadEvents();
    void ReadInputs();

    v::GUIGamePadLogView* widget = nullptr;
    v::GUIMenu* inputsMenu = nullptr;
    v::GUIMenu* mappedMenu = nullptr;
    v::GUIMenu* rawMenu = nullptr;
};
