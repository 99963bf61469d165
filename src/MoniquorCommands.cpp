// The application's commands and its answers to notifications.
#include "Moniquor.h"

#include "MQAboutView.h"
#include "MQConfigKeys.h"
#include "MQDialogNetworkInterfaces.h"
#include "MQDialogSupportUs.h"
#include "MQLogView.h"
#include "MQMenubar.h"
#include "MQOptionsView.h"
#include "MQNotifications.h"
#include "MQUpdater.h"

#include "v/v_File.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUITabPanel.h"
#include "v/v_Log.h"
#include "v/v_MIDI.h"
#include "v/v_MIDIDeviceSetup.h"
#include "v/v_Platform.h"
#include "v/v_TextFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <list>

#ifndef MQ_MANUAL_URL
#define MQ_MANUAL_URL ""
#endif
#ifndef MQ_RELEASE_NOTES_URL
#define MQ_RELEASE_NOTES_URL ""
#endif

namespace {

// A null display gives a null root, so each dialog command below returns early when there is no
// window.
v::GUI* RootOf(v::Display* display) { return display ? display->GetGUI() : nullptr; }

// Opens a web address of the build; without one, a message box titled after the command says
// which address the build does not have.
void OpenBuildAddress(const char* address, const char* title, const char* what) {
    // An empty build address shows the message box instead of opening a URL.
    if (!*address) {
        MQShowNoAddress(title, what);
        return;
    }
    v::OpenURL(address);
}

// A regular file the process may write to; a file with no write permission bit counts as
// read-only even for a user the system would let write it.
bool IsWritableFile(const std::string& path) {
    struct stat st {};
    // Order of tests: a missing or non-regular path fails, then a file with no write bits fails
    // even when access would allow it, and only then is the system asked.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

std::string MIDIConfPath(const std::string& confPath) {
    return Poco::Path(Poco::Path::forDirectory(confPath), "midi.cfg").toString();
}

} // namespace

void Moniquor::OnAbout(v::AboutNotification*) {
    v::GUI* root = RootOf(mainDisplay);
    if (!root) return;
    // Created on first use and reused afterwards; it opens on page 0 each time.
    if (!aboutView) aboutView = new MQAboutView();
    aboutView->GetPagePanel()->SetSelectedIndex(0);
    root->PresentModal(aboutView, true, true);
}

void Moniquor::OnPreferences(v::PreferencesNotification* notification) {
    v::GUI* root = RootOf(mainDisplay);
    if (!root) return;
    if (!optionsView) optionsView = new MQOptionsView();
    // A null notification, as sent by ShowNetworkInterfaces, keeps the page that was selected
    // before.
    if (notification) optionsView->SelectPage(notification->GetPage());
    // A dialog already on screen or waiting is not queued again: it would come back after closing.
    if (root->GetModalView() == optionsView) return;
    for (const v::GUI::ModalRequest& request : root->GetModalQueue())
        if (request.view == optionsView) return;
    root->PresentModal(optionsView, false, true);
}

void Moniquor::OnNew(v::NewNotification*) { ClearLog(); }

void Moniquor::OnClearNotification(MQClearNotification*) { ClearLog(); }

void Moniquor::OnMarkerNotification(MQMarkerNotification*) { InsertMarker(); }

void Moniquor::OnUndo(v::UndoNotification* n) {
    // Edit commands go unchanged to the window's GUI; without a window they are dropped.
    if (v::GUI* root = RootOf(mainDisplay)) root->HandleNotification(n);
}
void Moniquor::OnRedo(v::RedoNotification* n) {
    if (v::GUI* root = RootOf(mainDisplay)) root->HandleNotification(n);
}
void Moniquor::OnSelectAll(v::SelectAllNotification* n) {
    if (v::GUI* root = RootOf(mainDisplay)) root->HandleNotification(n);
}
void Moniquor::OnDelete(v::DeleteNotification* n) {
    if (v::GUI* root = RootOf(mainDisplay)) root->HandleNotification(n);
}
void Moniquor::OnClipboard(v::ClipboardNotification* n) {
    if (v::GUI* root = RootOf(mainDisplay)) root->HandleNotification(n);
}

void Moniquor::OnHelp(v::HelpNotification*) { OpenBuildAddress(MQ_MANUAL_URL, "Moniquor Help", "manual"); }

void Moniquor::OpenReleaseNotes() { OpenBuildAddress(MQ_RELEASE_NOTES_URL, "What's new", "release notes"); }

void MQShowNoAddress(const std::string& title, const std::string& what) {
    v::ShowMessageBox(title, "This build of Moniquor has no address for the " + what + ".");
}

void Moniquor::OnFile(v::FileNotification* notification) {
    // Only file notifications of types 2 and 3 write the log; all others are ignored.
    if (!notification || (notification->GetType() != 2 && notification->GetType() != 3)) return;
    const std::string& path = notification->GetPath();
    bool ok = !path.empty();
    if (ok) {
        try {
            Poco::File file(path);
            // A missing file is created first so IsWritableFile can check it; an existing
            // read-only file fails that check and is left unwritten.
            if (!file.exists()) file.createFile();
            ok = IsWritableFile(path);
            if (ok) {
                MQLogView* view = GetActiveLog();
                // With no active log, an empty file is written.
                v::WriteFileText(view ? view->GetText() : std::string(), path);
            }
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(log, e.displayText());
            ok = false;
        } catch (const std::exception& e) {
            V_LOG_ERROR(log, e.what());
            ok = false;
        }
    }
    // Every failure, including an empty path, ends in the same message box; the details go only to
    // the log.
    if (!ok) v::ShowMessageBox("Error", "Cannot write log to file.");
}

void Moniquor::OnConfig(v::ConfigNotification* notification) {
    // Reacts only to the debug key and sets the same levels OnInit sets at start.
    if (!notification || notification->GetKey() != MQConfigKeys::kGeneralDebug) return;
    bool on = false;
    try {
        // A value that does not read as a boolean counts as off.
        on = GetConfig().Get<bool>(MQConfigKeys::kGeneralDebug, false);
    } catch (const Poco::Exception&) {
    }
    const int level = on ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION;
    v::GetFrameworkLogger().setLevel(level);
    log.setLevel(level);
    if (on)
        V_LOG_DEBUG(log, "Enabled debug logging.");
    else
        V_LOG_INFO(log, "Disabled debug logging.");
}

void Moniquor::OnContact(v::ContactNotification* notification) {
    // The device id and a newline are appended before the base class handles the message; a stored
    // but unreadable id adds just the newline.
    if (notification && HasSetting("countlyDeviceID")) {
        std::string id;
        try {
            id = GetSetting<std::string>("countlyDeviceID", "");
        } catch (const Poco::Exception&) {
        }
        notification->SetMessage(notification->GetMessage() + id + "\n");
    }
    v::App::OnContact(notification);
}

void Moniquor::OnTabNotification(MQTabNotification* notification) {
    if (!notification || !tabPanel) return;
    // The index is unsigned, so only the upper bound needs checking; an index out of range is
    // ignored.
    if (notification->GetIndex() < logViews.size()) tabPanel->SetSelectedIndex(static_cast<int>(notification->GetIndex()));
}

bool Moniquor::OnDisplayOrientation(void*, v::DisplayOrientation::Type*) { return false; }

bool Moniquor::OnUpdateAvailable(void*, v::VoidEventArg*) {
    // The button is shown or hidden on each updater event, and stays hidden when there is no
    // updater.
    if (menubar && menubar->GetUpdateButton())
        menubar->GetUpdateButton()->SetVisible(updater && updater->IsUpdateAvailable());
    return true;
}

void Moniquor::ClearLog() {
    if (MQLogView* view = GetActiveLog()) view->Clear();
}

void Moniquor::InsertMarker() {
    if (MQLogView* view = GetActiveLog()) view->AddMarker();
}

void Moniquor::CheckForUpdates(bool silent) {
    if (updater) updater->Check(silent);
}

void Moniquor::IncreaseFontSize() {
    v::Config& config = GetConfig();
    // With no stored size the result is 8; otherwise it goes up by one within 8..100: 12 gives 13,
    // 100 stays 100, and 3 gives 8.
    unsigned int size = 8;
    if (config.Has(MQConfigKeys::kGeneralLogFontSize))
        size = std::min(std::max(config.Get<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 8u) + 1u, 8u), 100u);
    config.Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, size);
}

void Moniquor::DecreaseFontSize() {
    v::Config& config = GetConfig();
    // With no stored size the result is 100; a stored 0 is kept from wrapping to the largest
    // unsigned value and ends at 8; 9 gives 8, and 150 gives 100.
    unsigned int size = 100;
    if (config.Has(MQConfigKeys::kGeneralLogFontSize)) {
        const unsigned int stored = config.Get<unsigned int>(MQConfigKeys::kGeneralLogFontSize, 100u);
        size = std::min(std::max(stored == 0 ? 0u : stored - 1u, 8u), 100u);
    }
    config.Set<unsigned int>(MQConfigKeys::kGeneralLogFontSize, size);
}

void Moniquor::ShowNetworkInterfaces() {
    v::GUI* root = RootOf(mainDisplay);
    if (!root) return;
    if (!networkDialog) networkDialog = new MQDialogNetworkInterfaces();
    // Any dialog on screen is dismissed first.
    root->DismissModal(nullptr);
    // Presented before OnPreferences runs, so OnPreferences finds this dialog on screen and queues
    // the preferences behind it.
    root->PresentModal(networkDialog, false, true);
    // The preferences wait behind it and come back when it closes.
    OnPreferences(nullptr);
}

void Moniquor::ShowSupportUs() {
    v::GUI* root = RootOf(mainDisplay);
    if (!root) return;
    if (!supportDialog) supportDialog = new MQDialogSupportUs();
    root->DismissModal(nullptr);
    root->PresentModal(supportDialog, false, true);
}

void Moniquor::ShowPrivacyPolicy() {
    // OnAbout selects page 0, and the next line then moves the dialog to page 2.
    if (v::GUI* root = RootOf(mainDisplay)) root->DismissModal(nullptr);
    OnAbout(nullptr);
    if (aboutView) aboutView->GetPagePanel()->SetSelectedIndex(2);
}

v::MIDI* Moniquor::GetMIDI(bool create) {
    // An existing service is returned as it is; with create false and no service yet, the result
    // is null and midi.cfg is not read.
    if (midi || !create) return midi;
    const std::string path = MIDIConfPath(GetConfPath());
    try {
        Poco::File file(path);
        if (file.exists() && file.canRead()) {
            const std::string text = v::ReadFileText(path);
            // The saved set-up goes into the MIDI settings before GetInstance is called.
            v::MIDI::settings["deviceSetup"] = text;
            std::list<std::string> inputs, outputs;
            std::string error;
            // An empty file does not count as malformed; the text is parsed only to decide whether
            // SaveMIDISetup must keep a copy, and the lists are discarded.
            midiSetupMalformed = !text.empty() && !v::ParseMIDIDeviceSetup(text, inputs, outputs, error);
        }
    } catch (const Poco::Exception& e) {
        V_LOG_ERROR(log, "Cannot read the MIDI set-up: " + e.displayText());
    } catch (const std::exception& e) {
        V_LOG_ERROR(log, "Cannot read the MIDI set-up from '" + path + "': " + e.what());
    }
    // Read failures are only logged, and the service is still obtained.
    midi = v::MIDI::GetInstance();
    return midi;
}

void Moniquor::SaveMIDISetup() {
    // Without a service nothing is saved, so a run that never used MIDI leaves midi.cfg untouched.
    if (!midi) return;
    const std::string path = MIDIConfPath(GetConfPath());
    // Said once, at the first save.
    if (midiSetupUnsaved) return;
    try {
        struct stat file;
        // A copy is kept only when the text read at start was malformed and the file still exists.
        if (midiSetupMalformed && ::stat(path.c_str(), &file) == 0) {
            // Kept with its mode before it is replaced; without a copy it is not replaced, and a
            // file that cannot be replaced is not kept.
            v::CheckReplaceable(path);
            std::string kept;
            bool replacedOldest = false;
            try {
                kept = v::KeepCopy(v::ReadFile(path), path, file.st_mode, &replacedOldest);
            } catch (const Poco::Exception& e) {
                // This flag makes every later save in this run return at once, so a file that has
                // no copy is never replaced.
                midiSetupUnsaved = true;
                V_LOG_ERROR(log, "The unreadable MIDI set-up could not be kept: " + e.displayText() +
                                     "; MIDI port choices are not saved this run.");
                return;
            }
            V_LOG_WARNING(log, "The unreadable MIDI set-up was kept as '" + kept + "'" +
                                   (replacedOldest ? ", in place of the oldest earlier copy." : "."));
        }
        // Cleared so that later saves replace the file directly without keeping another copy.
        midiSetupMalformed = false;
        v::ReplaceFile(midi->GetDeviceSetupXML(), path);
    } catch (const Poco::Exception& e) {
        V_LOG_ERROR(log, "Cannot save the MIDI set-up: " + e.displayText());
    } catch (const std::exception& e) {
        V_LOG_ERROR(log, "Cannot save the MIDI set-up to '" + path + "': " + e.what());
    }
}
