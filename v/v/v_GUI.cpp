#include "v/v_GUI.h"

#include "v/v_GUIAnimator.h"

#include "v/v_GUIMenu.h"

#include "v/v_App.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUITextField.h"
#include "v/v_GUITextResponder.h"
#include "v/v_Time.h"
#include "v/v_Graphics2D.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>

namespace v {

namespace {

const Color kModalDim(0.25f, 0.25f, 0.25f, 0.6f);
// Layout passes a frame may take before it draws.
constexpr int kLayoutPasses = 16;
constexpr int kKeyEscape = 256;
constexpr int kKeyTab = 258;

// Every live root, so that a destroyed view can be dropped from the plain pointers they keep.
// Never destroyed: views held by other statics may still go at process exit.
std::vector<GUI*>& Roots() {
    static auto* roots = new std::vector<GUI*>();
    return *roots;
}

bool Inside(const Rectangle<float>& r, float x, float y) {
    return r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
}

const GUIView* TopOf(const GUIView* view) {
    while (view->GetParent()) view = view->GetParent();
    return view;
}

bool Within(const GUIView* view, const GUIView* ancestor) {
    for (; view; view = view->GetParent())
        if (view == ancestor) return true;
    return false;
}

// The first view that can take the focus, the view itself before its children, children in
// order; hidden and disabled views and what they hold are passed over.
GUIView* FirstFocusable(GUIView* view) {
    if (!view->HasFlag(GUIView::Visible) || !view->HasFlag(GUIView::Enabled)) return nullptr;
    if (view->HasFlag(GUIView::Focusable)) return view;
    for (GUIView* child : view->GetChildren())
        if (GUIView* found = FirstFocusable(child)) return found;
    return nullptr;
}

Pointer CancelSample(int id) {
    Pointer p;
    p.id = id;
    p.x = 0.0f;
    p.y = 0.0f;
    p.button = 0;
    p.phase = PointerPhase::CANCELLED;
    p.tapCount = 1;
    p.modifiers = 0;
    return p;
}

} // namespace

// ---- text responder defaults

std::string GUITextResponder::GetText() const { return std::string(); }
std::string GUITextResponder::GetMarkedText() const { return std::string(); }
void GUITextResponder::SetText(const std::string&) {}
void GUITextResponder::DeleteBackward() {}
void GUITextResponder::SelectWord() {}
void GUITextResponder::SelectAll() {}
std::string GUITextResponder::GetSelectedText() const { return std::string(); }
bool GUITextResponder::AcceptsTab() const { return false; }
void GUITextResponder::Undo() {}
void GUITextResponder::Redo() {}

// ---- construction

GUI::GUI(Display* d) : display(d), logger(GetLogger("v.GUI")) {
    V_LOG_DEBUG(logger, "CONSTRUCT: ID[" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "]");
    SetFlag(FocusScope, true);
    const float w = static_cast<float>(display->GetWidth());
    const float h = static_cast<float>(display->GetHeight());
    frame.width = w;
    frame.height = h;
    graphics = new Graphics2D(static_cast<int>(w), static_cast<int>(h), 16384, 65536);
    graphics->SetScale(display->GetScale());
    popupLayer = new GUIView();
    Roots().push_back(this);

    frameChangedEvent.AddHandler(EventHandler<GUI, VoidEventArg>(this, &GUI::OnFrameChanged));
    display->orientationEvent.AddHandler(EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnDisplayOrientation));
    display->keyEvent.AddHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnDisplayKey));
    display->textEvent.AddHandler(EventHandler<GUI, std::string>(this, &GUI::OnDisplayText));
    display->textEditEvent.AddHandler(EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnDisplayTextEdit));
    display->scrollEvent.AddHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnDisplayScroll));
    display->pointerEvent.AddHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnDisplayPointers));
    display->focusEvent.AddHandler(EventHandler<GUI, bool>(this, &GUI::OnDisplayFocus));
}

GUI::~GUI() {
    V_LOG_DEBUG(logger, "Destruct: ID[" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "]");
    frameChangedEvent.RemoveHandler(EventHandler<GUI, VoidEventArg>(this, &GUI::OnFrameChanged));
    display->orientationEvent.RemoveHandler(EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnDisplayOrientation));
    display->keyEvent.RemoveHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnDisplayKey));
    display->textEvent.RemoveHandler(EventHandler<GUI, std::string>(this, &GUI::OnDisplayText));
    display->textEditEvent.RemoveHandler(EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnDisplayTextEdit));
    display->scrollEvent.RemoveHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnDisplayScroll));
    display->pointerEvent.RemoveHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnDisplayPointers));
    display->focusEvent.RemoveHandler(EventHandler<GUI, bool>(this, &GUI::OnDisplayFocus));
    modalQueue.clear();
    // Pastes still waiting go nowhere; the input they held goes on. The queue of the display's
    // input may be gone already: only the pastes' own queues are reached.
    EndAllPastes();
    GUIView* modal = modalView;
    modalView = nullptr;
    // Alive for its last call below, even when the focus held the last other reference.
    if (modal) modal->duplicate();
    // The focus goes without calls: nothing of the root is left to answer them.
    for (GUIView** held : {&focusedView, &focusBeforeModal}) {
        if (GUIView* view = *held) {
            *held = nullptr;
            view->release();
        }
    }
    CloseAllPopups();
    if (modal) {
        modal->OnRemovedFromParent();
        modal->release();
    }
    popupLayer->release();
    popupLayer = nullptr;
    capturedViews.clear();
    delete graphics;
    graphics = nullptr;
    auto& roots = Roots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
}

// ---- lifetime of the plain pointers

void GUI::ForgetView(GUIView* view) {
    // A copy: forgetting a modal view may present the next one, which may reach other roots.
    const std::vector<GUI*> roots = Roots();
    for (GUI* root : roots) root->Forget(view);
}

void GUI::Forget(GUIView* view) {
    if (view == this) return;
    for (Paste& paste : pastes)
        if (paste.target == view) paste.target = nullptr;
    for (auto it = capturedViews.begin(); it != capturedViews.end();) {
        if (it->second == view)
            it = capturedViews.erase(it);
        else
            ++it;
    }
    modalQueue.erase(std::remove_if(modalQueue.begin(), modalQueue.end(),
                                    [view](const ModalRequest& r) { return r.view == view; }),
                     modalQueue.end());
    if (popupOwner == view) {
        popupOwner = nullptr;
        popupForwardsToOwner = false;
    }
    if (modalView == view) {
        // Gone without a dismissal: the next request is shown as a dismissal would. A focus on
        // one of its children is let go without a call: the view is half destroyed.
        modalView = nullptr;
        if (focusedView && Within(focusedView, view)) {
            GUIView* focused = focusedView;
            focusedView = nullptr;
            focusTakesText = false;
            focused->release();
        }
        if (!modalQueue.empty()) {
            ModalRequest next = modalQueue.front();
            modalQueue.pop_front();
            PresentModal(next.view, next.closeOnOutsidePointer, next.closeOnEscape);
        }
    }
}

void GUI::ViewLeavingTree(GUIView* view) {
    const std::vector<GUI*> roots = Roots();
    for (GUI* root : roots) root->ViewLeaving(view);
}

void GUI::ViewLeaving(GUIView* view) {
    for (Paste& paste : pastes)
        if (paste.target && Within(paste.target, view)) paste.target = nullptr;
    if (focusedView && Within(focusedView, view)) DropFocus();
}

void GUI::ClearCursorsOfCurrentDisplay() {
    if (Display* d = Display::GetCurrent()) d->ClearCursors();
}

RenderContext* GUI::RenderContextOfCurrentDisplay() {
    Display* d = Display::GetCurrent();
    return d ? d->GetRenderContext() : nullptr;
}

Graphics2D* GUI::GraphicsOfCurrentDisplay() {
    Display* d = Display::GetCurrent();
    return d ? d->GetGUI()->GetGraphics() : nullptr;
}

GUIView* GUI::GetCapturedView(int pointerId) const {
    auto it = capturedViews.find(pointerId);
    return it == capturedViews.end() ? nullptr : it->second;
}

// ---- frame pass

namespace {

// A label that takes the width of its text takes it before it is placed.
bool FitLabel(GUIView* view, Graphics2D* g) {
    auto* label = dynamic_cast<GUILabel*>(view);
    if (!g || !label || !label->automaticWidth || !label->widthUpdatePending) return false;
    if (label->GetText().empty() || label->GetFontSize() == 0) return false;
    label->widthUpdatePending = false;
    const float width = label->insetLeft + g->MeasureText(label->GetFontSize(), label->GetText(), label->GetFont()) +
                        label->insetRight;
    if (width == label->GetFrame().width) return false;
    label->SetWidth(width);
    return true;
}

// One pass of the pending layouts of the visible subtree, parents before children; whether any ran.
bool LayoutPass(GUIView* view, Graphics2D* g) {
    if (!view->HasFlag(GUIView::Visible)) return false;
    bool ran = FitLabel(view, g);
    if (!view->GetLayout()->valid) {
        view->GetLayout()->Update(view);
        ran = true;
    }
    const std::vector<GUIView*>& children = view->GetChildren();
    for (size_t i = 0; i < children.size(); ++i) ran = LayoutPass(children[i], g) || ran;
    return ran;
}

// A layout that changes a child's size, or a child's that changes its parent's, leaves layouts
// pending: passes until none is left, so a view shown is drawn laid out from its first frame.
void SettleLayout(GUIView* view, Graphics2D* g) {
    for (int pass = 0; pass < kLayoutPasses && LayoutPass(view, g); ++pass) {
    }
}

} // namespace

void GUI::Render() {
    if (!HasFlag(Visible)) return;
    // Slides started since the last frame move on.
    GUIAnimator::GetInstance()->Update(0);
    LayoutIfNeededRecursive();
    SettleLayout(this, graphics);
    graphics->Reset();
    GUIView::Draw(*graphics);

    if (modalView) {
        graphics->FillRect(frame, kModalDim);
        FitModal();
        CenterModal();
        SettleLayout(modalView, graphics);
        modalView->Draw(*graphics);
    }

    popupLayer->Draw(*graphics);

    // Once more with the layout this frame made: a field focused before its page was laid out.
    if (revealFocusPending) {
        revealFocusPending = false;
        if (focusedView && focusTakesText && InReach(focusedView)) GUIScrollPanel::RevealView(focusedView);
    }

    if (display->IsFocused()) {
        float px = 0.0f;
        float py = 0.0f;
        display->GetCursorPosition(px, py);
        GUIView* candidate = nullptr;
        if (Inside(frame, px, py)) {
            GUIView* target = !popupLayer->GetChildren().empty() ? popupLayer : modalView ? modalView : this;
            candidate = target->HitTest(GUIPoint(px, py), HoverTarget);
        }
        GUIView* old = GetHoveredView();
        if (candidate != old) {
            if (old) old->OnPointerLeave();
            SetHoveredView(candidate);
            if (candidate) candidate->OnPointerEnter();
        }
    }

    graphics->Flush();
}

void GUI::CenterModal() {
    const Rectangle<float>& mf = modalView->GetFrame();
    modalView->SetPosition(GUIPoint(std::round((frame.width - mf.width) * 0.5f), std::round((frame.height - mf.height) * 0.5f)));
}

namespace {

// One axis of the modal view: shrunk to the room it has, with a fixed mode while shrunk, and
// back to its own size and mode once that fits again. A size its owner set while it was shrunk
// becomes its own.
void FitModalAxis(float& size, int& mode, float room, float& own, float& fitted, int& ownMode, bool& shrunk) {
    if (shrunk && size != fitted) {
        shrunk = false;
        mode = ownMode;
    }
    if (!shrunk) {
        own = size;
        ownMode = mode;
    }
    if (own > room) {
        size = room;
        mode = 1;
        fitted = room;
        shrunk = true;
    } else if (shrunk) {
        size = own;
        mode = ownMode;
        shrunk = false;
    }
}

} // namespace

void GUI::FitModal() {
    GUILayoutSizing s = modalView->GetSizing();
    const Rectangle<float> mf = modalView->GetFrame();
    float w = mf.width;
    float h = mf.height;
    FitModalAxis(w, s.horizontalMode, frame.width, modalWidth.own, modalWidth.fitted, modalWidth.mode, modalWidth.shrunk);
    FitModalAxis(h, s.verticalMode, frame.height, modalHeight.own, modalHeight.fitted, modalHeight.mode, modalHeight.shrunk);
    modalView->SetSize(w, h);
    modalView->SetSizing(s);
}

void GUI::RestoreModalSize() {
    GUILayoutSizing s = modalView->GetSizing();
    Rectangle<float> mf = modalView->GetFrame();
    if (modalWidth.shrunk && mf.width == modalWidth.fitted) {
        mf.width = modalWidth.own;
        s.horizontalMode = modalWidth.mode;
    }
    if (modalHeight.shrunk && mf.height == modalHeight.fitted) {
        mf.height = modalHeight.own;
        s.verticalMode = modalHeight.mode;
    }
    modalWidth = ModalAxis();
    modalHeight = ModalAxis();
    modalView->SetSize(mf.width, mf.height);
    modalView->SetSizing(s);
}

// ---- modal views

void GUI::PresentModal(GUIView* view, bool closeOnOutsidePointer, bool closeOnEscape) {
    if (modalView) {
        modalQueue.push_back(ModalRequest{view, closeOnOutsidePointer, closeOnEscape});
        return;
    }
    CloseAllPopups();
    modalView = view;
    modalClosesOnOutsidePointer = closeOnOutsidePointer;
    modalClosesOnEscape = closeOnEscape;
    modalWidth = ModalAxis();
    modalHeight = ModalAxis();
    if (view) {
        view->SetScale(scale);
        view->OnAddedToParent();
    }
    if (!view || modalView != view) return;
    // The modal view takes the pointers and the keyboard.
    EndCapturesOutside(view);
    FocusModal(view);
}

void GUI::DismissModal(GUIView* view) {
    if (view && view != modalView) return;
    CloseAllPopups();
    GUIView* old = modalView;
    if (old) RestoreModalSize();
    modalView = nullptr;
    if (old) old->OnRemovedFromParent();
    DropFocusOutOfReach();
    if (modalView) return;
    if (!modalQueue.empty()) {
        ModalRequest next = modalQueue.front();
        modalQueue.pop_front();
        PresentModal(next.view, next.closeOnOutsidePointer, next.closeOnEscape);
    } else {
        RestoreFocusAfterModal();
    }
}

void GUI::FocusModal(GUIView* view) {
    if (focusedView && TopOf(focusedView) == this) {
        if (focusBeforeModal) focusBeforeModal->release();
        focusBeforeModal = focusedView;
        focusBeforeModal->duplicate();
    }
    SetFocus(FirstFocusable(view));
}

void GUI::RestoreFocusAfterModal() {
    GUIView* saved = focusBeforeModal;
    focusBeforeModal = nullptr;
    if (!saved) return;
    if (TopOf(saved) == this && saved->IsVisibleInHierarchy()) SetFocus(saved);
    saved->release();
}

// ---- pop-ups

void GUI::ShowPopup(GUIView* popup, GUIView* owner, const Rectangle<float>& a, int placement, bool forwardToOwner) {
    if (!popup) return;
    if (popupStack.empty()) {
        popupPressed = false;
        popupOwner = owner;
        popupForwardsToOwner = forwardToOwner;
    } else if (popupStack.back() == popup) {
        return;
    }
    popupLayer->AddView(popup);
    if (popup->GetParent() != popupLayer) return;
    popupStack.push_back(popup);
    if (!popup->GetLayout()->valid) popup->LayoutIfNeededRecursive();

    const float W = frame.width;
    const float H = frame.height;
    // A menu taller than the window scrolls at the window's height; one that fits again stops.
    if (auto* menu = dynamic_cast<GUIMenu*>(popup)) {
        const float mh = menu->GetFrame().height;
        if (mh > H) {
            menu->SetScrollable(true);
            menu->SetHeight(H);
        } else if (mh < H && (menu->CanScrollHorizontally() || menu->CanScrollVertically())) {
            menu->SetScrollable(false);
        }
    }
    const float w = popup->GetFrame().width;
    const float h = popup->GetFrame().height;
    float x = 0.0f;
    float y = 0.0f;
    if (placement == 0) {
        y = a.y;
        if (H < y + h) {
            const float y2 = a.y + a.height - h;
            if (y2 >= 0 || a.y > H - (a.y + a.height)) y = y2;
        }
        if (W < a.x + a.width + w && (a.x - w >= 0 || W - (a.x + a.width) < a.x))
            x = a.x - w;
        else
            x = a.x + a.width;
    } else if (placement == 1) {
        x = a.x;
        y = a.y + a.height;
        if (H < y + h) {
            const float y2 = a.y - h;
            if (y2 >= 0 || a.y > H - (a.y + a.height)) y = y2;
        }
        if (W < x + w) {
            const float x2 = a.x + a.width - w;
            if (x2 >= 0 || W - (a.x + a.width) < a.x) x = x2;
        }
    }
    y = std::min(H - h, std::max(0.0f, y));
    x = std::min(W - w, std::max(0.0f, x));
    popup->SetPosition(popup->ConvertPointFromWindow(GUIPoint(x, y)));

    popup->OnPointerCancel(0, 0.0f, 0.0f, 0);
    CancelPointers();
}

void GUI::CloseTopPopup() {
    if (popupStack.empty()) return;
    GUIView* top = popupStack.back();
    popupStack.pop_back();
    popupLayer->RemoveView(top);
}

void GUI::CloseAllPopups() {
    while (!popupStack.empty()) CloseTopPopup();
}

// ---- size and scale

bool GUI::OnFrameChanged(void*, VoidEventArg*) {
    if (graphics) {
        graphics->SetScale(display->GetScale());
        graphics->SetViewport(Rectangle<int>(static_cast<int>(frame.x), static_cast<int>(frame.y),
                                             static_cast<int>(frame.width), static_cast<int>(frame.height)));
    }
    CloseAllPopups();
    if (modalView) {
        const GUILayoutSizing& s = modalView->GetSizing();
        if (s.horizontalMode == 2) modalView->SetWidth(frame.width);
        if (s.verticalMode == 2) modalView->SetHeight(frame.height);
        FitModal();
        CenterModal();
    }
    return true;
}

void GUI::SetScale(float s) {
    const Rectangle<float> saved = frame;
    GUIView::SetScale(s);
    SetFrame(saved);
    popupLayer->SetScale(scale);
}

bool GUI::OnDisplayOrientation(void*, DisplayOrientation::Type*) {
    CloseAllPopups();
    return false;
}

// ---- pointers

bool GUI::OnDisplayPointers(void*, std::vector<Pointer>* pointers) {
    if (!HasFlag(Visible)) return false;
    Display::SetCurrent(display);
    for (const Pointer& p : *pointers) DispatchPointer(p);
    return false;
}

void GUI::SendPointer(GUIView* view, int phase, const Pointer& pointer) {
    if (!view) return;
    std::vector<Pointer> one(1, pointer);
    one[0].phase = phase;
    // Alive for its own handling, even when a handler drops the last other reference.
    view->duplicate();
    view->HandlePointers(one);
    view->release();
}

void GUI::DispatchPointer(const Pointer& s) {
    auto captured = capturedViews.find(s.id);
    if (captured != capturedViews.end()) {
        GUIView* view = captured->second;
        if (s.phase == PointerPhase::UP || s.phase == PointerPhase::CANCELLED) capturedViews.erase(captured);
        SendPointer(view, s.phase, s);
        return;
    }
    GUIView* target = modalView ? modalView : this;
    const GUIPoint at(s.x, s.y);

    if (!popupStack.empty()) {
        if (s.phase == PointerPhase::DOWN) popupPressed = true;
        GUIView* hit = popupLayer->HitTest(at, PointerTarget);
        if (hit) {
            popupPressed = true;
            if (hit->IsMenu()) {
                while (!popupStack.empty() && popupStack.back() != hit) CloseTopPopup();
                SendPointer(hit, s.phase, s);
            } else {
                capturedViews[s.id] = hit;
                SetFocus(hit);
                if (s.phase != PointerPhase::DOWN) SendPointer(hit, PointerPhase::DOWN, s);
                if (GetCapturedView(s.id) == hit) {
                    if (s.phase == PointerPhase::UP || s.phase == PointerPhase::CANCELLED) capturedViews.erase(s.id);
                    SendPointer(hit, s.phase, s);
                }
            }
            return;
        }
        // A drag that works a menu, its button still held, moves no focus on its way: the item
        // picked at its end acts on the view that had the focus.
        const bool menuDrag = s.phase == PointerPhase::MOVED && popupStack.back()->IsMenu();
        popupStack.back()->OnPointerCancel(0, 0.0f, 0.0f, 0);
        if (popupForwardsToOwner && popupOwner) SendPointer(popupOwner, s.phase, s);
        // The owner's handling may have changed the stack or the modal view.
        target = modalView ? modalView : this;
        GUIView* under = target->HitTest(at, PointerTarget);
        // Over a view that takes no focus (a menubar), the focus stays for the menus' commands.
        const bool keepFocus = under && !under->HasFlag(Focusable);
        if (s.phase == PointerPhase::MOVED) {
            if (!keepFocus && !menuDrag) SetFocus(nullptr);
            return;
        }
        if (popupOwner && under == popupOwner) {
            if (popupPressed) CloseAllPopups();
        } else {
            CloseAllPopups();
        }
        if (!keepFocus) SetFocus(nullptr);
        return;
    }

    if (s.phase == PointerPhase::DOWN) {
        GUIView* hit = target->HitTest(at, PointerTarget);
        if (!hit) {
            if (modalView && modalClosesOnOutsidePointer && !Inside(modalView->GetFrame(), s.x, s.y))
                DismissModal(nullptr);
            SetFocus(nullptr);
            return;
        }
        SetFocus(hit);
        capturedViews[s.id] = hit;
        SendPointer(hit, s.phase, s);
        return;
    }
    // The release of a press that closed the pop-ups: over the menubar the focus stays.
    GUIView* under = target->HitTest(at, PointerTarget);
    if (!under || under->HasFlag(Focusable)) SetFocus(nullptr);
}

void GUI::CancelPointers() {
    EndCapturesOutside(nullptr);
    capturedViews.clear();
}

void GUI::EndCapturesOutside(GUIView* keep) {
    std::vector<int> ids;
    ids.reserve(capturedViews.size());
    for (const auto& entry : capturedViews)
        if (!keep || !Within(entry.second, keep)) ids.push_back(entry.first);
    for (int id : ids) {
        // Taken one at a time: a cancel handler may destroy another held view, which then
        // leaves the map before it is reached.
        auto it = capturedViews.find(id);
        if (it == capturedViews.end()) continue;
        GUIView* view = it->second;
        capturedViews.erase(it);
        SendPointer(view, PointerPhase::CANCELLED, CancelSample(id));
    }
}

// ---- scroll

bool GUI::OnDisplayScroll(void*, Display::ScrollEventData* d) {
    if (!HasFlag(Visible)) return false;
    GUIView* target = !popupStack.empty() ? popupLayer : modalView ? modalView : this;
    if (GUIView* hit = target->HitTest(GUIPoint(d->x, d->y), ScrollTarget)) hit->OnScroll(d->x, d->y, d->deltaX, d->deltaY);
    return false;
}

// ---- keys and text

void GUI::DropFocus() {
    GUIView* view = focusedView;
    focusedView = nullptr;
    focusTakesText = false;
    view->OnFocusLost();
    view->release();
}

bool GUI::InReach(const GUIView* view) const {
    if (!view->IsVisibleInHierarchy()) return false;
    const GUIView* top = TopOf(view);
    if (top == popupLayer) return true;
    return top == (modalView ? modalView : this);
}

void GUI::DropFocusOutOfReach() {
    if (focusedView && !InReach(focusedView)) DropFocus();
}

bool GUI::OnDisplayKey(void*, Display::KeyEventData* k) {
    if (!HasFlag(Visible)) return false;
    if (k->key == kKeyEscape) {
        // One keystroke closes one pop-up or modal view: its repeats and release are consumed.
        if (escapeHeld) {
            if (k->state == 0) escapeHeld = false;
            return true;
        }
        // The top-most pop-up goes first, before the modal view under it.
        if (!popupStack.empty() && k->state != 0) {
            escapeHeld = true;
            CloseTopPopup();
            return true;
        }
        if (modalView && modalClosesOnEscape && k->state != 0) {
            escapeHeld = true;
            GUIView* modal = modalView;
            // A dialog hears Cancel first; its handler may close it (or show another) itself.
            if (auto* dialog = dynamic_cast<GUIDialog*>(modal)) {
                modal->duplicate();
                dialog->buttonEvent.Notify(dialog, GUIDialogButton::Cancel);
                const bool stillShown = modalView == modal;
                modal->release();
                if (!stillShown) return true;
            }
            DismissModal(modal);
            return true;
        }
    }
    if (!focusedView) return false;
    if (!InReach(focusedView)) {
        DropFocus();
        return false;
    }
    if (focusTakesText && k->key == kKeyTab && k->state == 2) {
        auto* responder = dynamic_cast<GUITextResponder*>(focusedView);
        if (responder && !responder->AcceptsTab()) {
            FocusNext((k->modifiers & KeyModifier::SHIFT) == 0);
            return true;
        }
    }
    GUIView* view = focusedView;
    view->duplicate();
    const bool consumed = view->OnKeyDown(*k);
    view->release();
    return consumed;
}

bool GUI::OnDisplayText(void*, std::string* text) {
    if (!HasFlag(Visible)) return true;
    if (focusedView && focusTakesText) {
        if (InReach(focusedView))
            focusedView->InsertText(*text);
        else
            DropFocus();
    }
    return false;
}

bool GUI::OnDisplayTextEdit(void*, Display::TextEditEventData* e) {
    if (!HasFlag(Visible)) return true;
    if (focusedView && focusTakesText) {
        if (InReach(focusedView))
            focusedView->SetMarkedText(e->text, e->start, e->length);
        else
            DropFocus();
    }
    return false;
}

bool GUI::OnDisplayFocus(void*, bool* focused) {
    if (focused && !*focused) {
        CloseAllPopups();
        ClearFocus();
    }
    return false;
}

// ---- focus

void GUI::CommitMarkedText(GUIView* view) {
    if (!focusTakesText) return;
    auto* responder = dynamic_cast<GUITextResponder*>(view);
    if (!responder || !responder->editable) return;
    const std::string marked = responder->GetMarkedText();
    if (marked.empty()) return;
    view->InsertText(marked);
    view->SetMarkedText(std::string(), 0, 0);
    display->ResetTextInput();
}

void GUI::SetFocus(GUIView* view) {
    if (view && !view->HasFlag(Focusable)) return;
    // Keys never reach views outside the modal view.
    if (view && modalView && !Within(view, modalView) && TopOf(view) != popupLayer) return;
    if (view == focusedView) return;
    if (GUIView* old = focusedView) {
        CommitMarkedText(old);
        focusedView = nullptr;
        old->OnFocusLost();
        old->release();
        // A focus its handlers set meanwhile gives way to this one, unless they set it again.
        if (focusedView && focusedView != view) DropFocus();
        if (focusedView) return;
    }
    focusedView = view;
    if (view) {
        view->duplicate();
        focusTakesText = view->HasFlag(TextInput);
        view->OnFocusGained();
        // A field that takes the keys is scrolled into sight, now and after the next layout.
        if (focusedView == view && focusTakesText) {
            GUIScrollPanel::RevealView(view);
            revealFocusPending = true;
        }
    } else {
        focusTakesText = false;
    }
}

void GUI::ClearFocus() {
    CancelPointers();
    escapeHeld = false;
    if (GUIView* old = focusedView) {
        CommitMarkedText(old);
        focusedView = nullptr;
        old->OnFocusLost();
        old->release();
    }
    focusedView = nullptr;
    focusTakesText = false;
}

void GUI::CollectFocusCandidates(GUIView* view, std::vector<GUIView*>& out) const {
    if (view->HasFlag(Enabled) && view->HasFlag(TextInput) && view->IsVisibleInHierarchy()) out.push_back(view);
    for (GUIView* child : view->GetChildren()) CollectFocusCandidates(child, out);
}

void GUI::FocusNext(bool forward) {
    if (!HasFlag(Visible) || !focusedView || !focusTakesText) return;
    GUIView* scope = focusedView;
    while (!scope->HasFlag(FocusScope) && scope != this && scope->GetParent()) scope = scope->GetParent();
    std::vector<GUIView*> candidates;
    CollectFocusCandidates(scope, candidates);
    if (candidates.size() < 2) return;
    if (!forward) std::reverse(candidates.begin(), candidates.end());
    auto it = std::find(candidates.begin(), candidates.end(), focusedView);
    // A focused view that is no candidate any more: the first in the direction of travel.
    GUIView* next = candidates.front();
    if (it != candidates.end() && ++it != candidates.end()) next = *it;
    SetFocus(next);
}

bool GUI::HasMarkedText() const {
    if (!focusTakesText) return false;
    auto* responder = dynamic_cast<GUITextResponder*>(focusedView);
    return responder && responder->editable && !responder->GetMarkedText().empty();
}

// ---- editing notifications

namespace {

// Process-wide, so that a paste's id never names one of another root.
uint64_t g_lastPasteId = 0;

} // namespace

void GUI::SetPasteClock(double (*clock)()) { pasteClock = clock; }

double GUI::PasteNow() const { return pasteClock ? pasteClock() : GetElapsedMilliseconds(); }

uint64_t GUI::BeginPaste() {
    auto* responder = dynamic_cast<GUITextResponder*>(focusedView);
    // Nothing could take the text: nothing waits for it.
    if (!responder || !responder->editable) return 0;
    EventQueue* queue = display->keyEvent.GetEventQueue();
    const double now = PasteNow();
    // Input that waited behind a paste whose owner did not answer waits no longer than that
    // paste's own time: however many pastes are asked, the input waits for one owner once.
    const uint64_t asking = queue ? queue->GetDeliveringInput() : 0;
    // Asked before the program began to close: the close waits for no paste.
    if (asking != 0 && asking <= droppedUpTo) return 0;
    const bool waited = asking != 0 && asking <= waitedForNoAnswerUpTo;
    const double end = waited ? pasteWaitEnd : now + kPasteWaitMilliseconds;
    if (end <= now) {
        V_LOG_INFO(logger, "A paste was not made: the clipboard's owner did not answer the pastes before it.");
        return 0;
    }
    pasteWaitEnd = end;
    Paste paste;
    paste.id = ++g_lastPasteId;
    paste.target = focusedView;
    paste.selection = responder->GetSelection();
    paste.deadline = end;
    paste.heldQueue = queue;
    if (paste.heldQueue) paste.heldQueue->HoldUserInput();
    pastes.push_back(paste);
    return paste.id;
}

void GUI::EndPaste(uint64_t id, std::string* text, bool ownerAnswered) {
    auto it = std::find_if(pastes.begin(), pastes.end(), [id](const Paste& p) { return p.id == id; });
    if (it == pastes.end()) return;
    const Paste paste = *it;
    pastes.erase(it);
    // The input that waited so far waited for an owner that did not answer.
    if (paste.heldQueue) waitedForNoAnswerUpTo = ownerAnswered ? 0 : paste.heldQueue->GetInputSequence();
    // Let go first: the held input goes on also when the insertion throws. Nothing is drained
    // before this returns.
    if (paste.heldQueue) paste.heldQueue->ReleaseUserInput();
    GUIView* target = paste.target;
    if (!text || !target) return;
    const GUIView* top = TopOf(target);
    if (top != this && top != popupLayer && (!modalView || top != modalView)) return;
    target->duplicate();
    // A field that lost the focus meanwhile takes the text where its caret was, and commits it
    // as a field losing the focus does.
    auto* field = target != focusedView ? dynamic_cast<GUITextField*>(target) : nullptr;
    if (field && paste.selection.end.column <= field->textLength) field->SetSelection(paste.selection);
    // A text too large for the memory left is not pasted; the program goes on.
    try {
        target->InsertTakenText(std::move(*text));
        if (field) {
            field->SetCaretPosition(GUITextPosition(0, 0), false);
            field->Commit();
        }
    } catch (const std::bad_alloc&) {
        ShowMessageBox("Paste", "There was not enough memory to paste the clipboard's text; nothing was pasted.");
    }
    target->release();
}

double GUI::GetPasteTimeLeft(uint64_t id) const {
    auto it = std::find_if(pastes.begin(), pastes.end(), [id](const Paste& p) { return p.id == id; });
    if (it == pastes.end()) return 0.0;
    return std::max(0.0, it->deadline - PasteNow());
}

void GUI::ExpirePastes() {
    if (pastes.empty()) return;
    const double now = PasteNow();
    std::vector<uint64_t> expired;
    // The clipboard ends the read at the paste's time and answers; this is for an answer that
    // does not come.
    for (const Paste& paste : pastes)
        if (paste.deadline + kPasteAnswerGraceMilliseconds <= now) expired.push_back(paste.id);
    for (uint64_t id : expired) {
        V_LOG_INFO(logger, "A paste was not made: no answer from the clipboard came in time.");
        EndPaste(id, nullptr, false);
    }
}

void GUI::DropPastes() {
    // The input come so far asks for no paste any more, also input still waiting for its drain
    // when no paste has begun yet.
    if (EventQueue* queue = display ? display->keyEvent.GetEventQueue() : nullptr)
        droppedUpTo = std::max(droppedUpTo, queue->GetInputSequence());
    EndAllPastes();
}

void GUI::EndAllPastes() {
    const std::vector<Paste> dropped = std::move(pastes);
    pastes.clear();
    for (const Paste& paste : dropped) {
        if (!paste.heldQueue) continue;
        droppedUpTo = std::max(droppedUpTo, paste.heldQueue->GetInputSequence());
        paste.heldQueue->ReleaseUserInput();
    }
}

bool GUI::HandleNotification(Notification* n) {
    if (auto* c = dynamic_cast<ClipboardNotification*>(n)) {
        if (c->GetType() == 1 && c->GetPasteId() != 0) {
            // The paste's own notification: its text goes nowhere else.
            std::string text = c->TakeText();
            EndPaste(c->GetPasteId(), c->HasText() ? &text : nullptr, c->OwnerAnswered());
            return true;
        }
    }
    auto* r = dynamic_cast<GUITextResponder*>(focusedView);
    if (!focusedView || !r || !n) return false;
    auto postCopy = [](std::string&& text) {
        if (App* app = App::GetInstance()) app->PostNotification(new ClipboardNotification(0, std::move(text)));
    };
    if (dynamic_cast<UndoNotification*>(n)) {
        r->Undo();
    } else if (dynamic_cast<RedoNotification*>(n)) {
        r->Redo();
    } else if (dynamic_cast<SelectNotification*>(n)) {
        r->SelectWord();
    } else if (dynamic_cast<SelectAllNotification*>(n)) {
        r->SelectAll();
    } else if (dynamic_cast<DeleteNotification*>(n)) {
        r->DeleteBackward();
    } else if (auto* c = dynamic_cast<ClipboardNotification*>(n)) {
        if (c->GetType() == 1) {
            if (c->HasText()) r->InsertText(c->GetText());
        } else if (c->GetType() == 0 || c->GetType() == 2) {
            // A selection too large for the memory left is not copied; the program goes on.
            try {
                std::string t = r->GetSelectedText();
                if (!t.empty()) {
                    if (c->GetType() == 2 && r->editable) r->DeleteBackward();
                    postCopy(std::move(t));
                }
            } catch (const std::bad_alloc&) {
                ShowMessageBox(c->GetType() == 2 ? "Cut" : "Copy",
                               "There was not enough memory to copy the selected text; nothing was copied.");
            }
        }
    } else {
        return false;
    }
    return true;
}

} // namespace v
