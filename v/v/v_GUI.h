#pragma once

#include "v/v_Display.h"
#include "v/v_GUITextResponder.h"
#include "v/v_GUIView.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Graphics2D;
class Notification;
class RenderContext;

// The root view of one display's view tree: draws the tree, a modal view and a layer of pop-ups
// each frame and routes the display's input to them. Main thread only.
class GUI : public GUIView {
public:
    struct ModalRequest {
        GUIView* view = nullptr;
        bool closeOnOutsidePointer = false;
        bool closeOnEscape = false;
    };

    explicit GUI(Display* display);
    // The display deletes its root directly.
    ~GUI() override;

    void Render();

    void PresentModal(GUIView* view, bool closeOnOutsidePointer, bool closeOnEscape);
    void DismissModal(GUIView* view);
    GUIView* GetModalView() const { return modalView; }

    void ShowPopup(GUIView* popup, GUIView* owner, const Rectangle<float>& anchor, int placement, bool forwardToOwner);
    void CloseTopPopup();
    void CloseAllPopups();

    Graphics2D* GetGraphics() const { return graphics; }
    void SetScale(float scale) override;

    bool OnFrameChanged(void* sender, VoidEventArg* value);
    bool OnDisplayOrientation(void* sender, DisplayOrientation::Type* value);

    // Input.
    bool OnDisplayPointers(void* sender, std::vector<Pointer>* pointers);
    void DispatchPointer(const Pointer& pointer);
    void SendPointer(GUIView* view, int phase, const Pointer& pointer);
    void CancelPointers();
    bool OnDisplayScroll(void* sender, Display::ScrollEventData* data);
    bool OnDisplayKey(void* sender, Display::KeyEventData* data);
    bool OnDisplayText(void* sender, std::string* text);
    bool OnDisplayTextEdit(void* sender, Display::TextEditEventData* data);
    // The window lost the focus: pop-ups close and the focus is dropped, after the input that
    // came before the loss (in order with it when the display's input goes through a queue).
    bool OnDisplayFocus(void* sender, bool* focused);

    // Focus.
    void SetFocus(GUIView* view);
    void ClearFocus();
    void FocusNext(bool forward);
    GUIView* GetFocusedView() const { return focusedView; }
    bool HasMarkedText() const;
    // Undo, redo, select, select all, delete, copy, cut and paste for the focused text view; a
    // paste that carries a paste's id ends that paste (EndPaste) instead.
    bool HandleNotification(Notification* notification);

    // How long the user's input waits in all for pastes whose text does not come: a paste
    // begun by input that waited behind one whose owner did not answer shares its time.
    static constexpr double kPasteWaitMilliseconds = 30000.0;

    // A paste whose text comes later: it goes to the editable text view focused now, and the
    // user's input after it waits for it. Remembers that view and holds the input of the
    // display's queue; the paste's id. 0 when nothing waits: no editable text view has the
    // focus, or the input that asked waited already as long as a paste may hold it.
    uint64_t BeginPaste();
    // Lets the held input go and inserts the text (null: none; taken, not copied) into the
    // paste's view when that still exists and is still in this root's tree; a view that has lost
    // the focus meanwhile gets it where its caret was and commits it. ownerAnswered false: the
    // clipboard's owner did not give the text in time. An id of no paste waiting here does
    // nothing.
    void EndPaste(uint64_t id, std::string* text, bool ownerAnswered = true);
    // The milliseconds left of a paste's time (0 when it is up, or no such paste waits): the
    // clipboard's read for it is given that long, so that one limit ends both.
    double GetPasteTimeLeft(uint64_t id) const;
    // How long after its time a paste whose answer has not come is ended here all the same.
    static constexpr double kPasteAnswerGraceMilliseconds = 2000.0;
    // Ends, without text, the pastes whose answer has not come a little after their time.
    // Every frame.
    void ExpirePastes();
    // Ends every paste without text: the program is closing, and its input waits for none. The
    // input notified so far, delivered or not, begins no paste any more.
    void DropPastes();
    bool HasPastes() const { return !pastes.empty(); }
    // Tests only: the clock of the pastes' time, in milliseconds (null: GetElapsedMilliseconds).
    void SetPasteClock(double (*clock)());
    void CollectFocusCandidates(GUIView* view, std::vector<GUIView*>& out) const;

    // Read by tests and widgets.
    Display* GetDisplay() const { return display; }
    GUIView* GetPopupLayer() const { return popupLayer; }
    const std::vector<GUIView*>& GetPopupStack() const { return popupStack; }
    GUIView* GetPopupOwner() const { return popupOwner; }
    const std::deque<ModalRequest>& GetModalQueue() const { return modalQueue; }
    GUIView* GetCapturedView(int pointerId) const;

    // Removes every plain pointer any root keeps to the view; called by the view's destructor.
    static void ForgetView(GUIView* view);
    // The view is about to leave its parent: a focus inside it is dropped.
    static void ViewLeavingTree(GUIView* view);
    static void ClearCursorsOfCurrentDisplay();
    static RenderContext* RenderContextOfCurrentDisplay();
    static Graphics2D* GraphicsOfCurrentDisplay();

private:
    // How far the frame pass shrank the modal view on one axis to fit the window.
    struct ModalAxis {
        bool shrunk = false;
        float own = 0.0f;     // the size it has of its own
        float fitted = 0.0f;  // the size it was given
        int mode = 0;         // its own sizing mode
    };

    void Forget(GUIView* view);
    void CenterModal();
    void FitModal();
    void RestoreModalSize();
    void DropFocus();
    void CommitMarkedText(GUIView* view);
    void ViewLeaving(GUIView* view);
    // Whether keys may reach the view: in this root's tree (or the modal view's while one is
    // shown, or the pop-up layer's) and visible up to its top.
    bool InReach(const GUIView* view) const;
    void DropFocusOutOfReach();
    void FocusModal(GUIView* view);
    void RestoreFocusAfterModal();
    // Cancels the captured pointers of views outside keep (all of them when keep is null).
    void EndCapturesOutside(GUIView* keep);

    Display* display = nullptr;
    Graphics2D* graphics = nullptr;
    std::deque<ModalRequest> modalQueue;
    GUIView* modalView = nullptr;
    bool modalClosesOnOutsidePointer = false;
    bool modalClosesOnEscape = true;
    std::vector<GUIView*> popupStack;
    GUIView* popupLayer = nullptr;
    GUIView* popupOwner = nullptr;
    bool popupForwardsToOwner = false;
    bool popupPressed = false;
    GUIView* focusedView = nullptr;
    bool focusTakesText = false;
    // The focused field is scrolled into sight again after the next frame's layout.
    bool revealFocusPending = false;
    // The focus in the tree when the modal view took it, given back when the view goes; one reference.
    GUIView* focusBeforeModal = nullptr;
    ModalAxis modalWidth;
    ModalAxis modalHeight;
    std::unordered_map<int, GUIView*> capturedViews;
    // Escape closed a modal view on its press: its repeats and release close nothing more.
    bool escapeHeld = false;
    // The pastes waiting for their text: the view it goes to (null once that has gone), its
    // selection then, the queue whose input is held and when the wait ends.
    struct Paste {
        uint64_t id = 0;
        GUIView* target = nullptr;
        GUITextSelection selection;
        EventQueue* heldQueue = nullptr;
        double deadline = 0.0;
    };
    std::vector<Paste> pastes;
    double (*pasteClock)() = nullptr;
    double PasteNow() const;
    // Ends every paste without text and lets the input it held go.
    void EndAllPastes();
    // When the input's wait for the latest pastes ends, and the newest input that waited behind
    // a paste whose owner did not answer (0: none); a paste asked by such input has no time of
    // its own.
    double pasteWaitEnd = 0.0;
    uint64_t waitedForNoAnswerUpTo = 0;
    // The newest input that waited for pastes ended by the close; it asks for none.
    uint64_t droppedUpTo = 0;
    Poco::Logger& logger;
};

} // namespace v
