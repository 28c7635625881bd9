// The one reading and writing of the user's choices in settings.xml, shared
// by the saver's run and the settings dialog, so that the two never
// disagree on the file. The model holds the whole document: what it does
// not edit (the rotation's `last`, elements of other programs, comments) is
// written back as it was read.
//
// Use (the saver):  SettingsModel model;
//                   if (model.Load(file) != SettingsFileState::Unreadable) {
//                       notes = model.BeginRun(settings);  // rotation advanced
//                       model.Save(file);
//                   }
//      (the dialog): model.Load(file); SaverSettings c = model.Choices();
//                   ... c.sceneIndex = 3; model.SetChoices(c); model.Save(file);
#pragma once

#include "settings/settings.h"
#include "settings/settings_file.h"

#include <tinyxml.h>

#include <string>
#include <vector>

// The display modes the program can show: 0 x 0 for the screen's own size,
// else 1 to 8192 pixels each way (the largest back buffer the GL layer
// makes), at 16, 24 or 32 bits per pixel.
constexpr int kMaxDisplaySide = 8192;
bool IsUsableDisplayMode(int width, int height, int bitDepth);
// 0 (the rotation) or one of the scenes 1 to 3.
bool IsUsableScene(int sceneIndex);

class SettingsModel {
public:
    // A model of the default document, as a first run writes it.
    SettingsModel();

    // Reads the chosen file. A missing file gives the default document; an
    // unreadable one (see Problem) leaves the defaults and the model refuses
    // to Save until StartFromDefaults.
    SettingsFileState Load(const SettingsFileChoice& file);
    // Why the file last loaded could not be used; "" when it could.
    const std::string& Problem() const { return problem_; }
    // Replaces an unreadable file's document with the defaults (the user
    // agreed to), so that Save may write: the next Save first renames the
    // unreadable file (or the link in its place) to UnreadableCopyPath.
    void StartFromDefaults();

    // The choices as the saver would use them, before its rotation step
    // (sceneIndex 0 for the rotation); values the program cannot use read
    // as the defaults it falls back to.
    SaverSettings Choices() const;
    // Writes the choices into the document; a switch keeps its text when
    // it already says the same (5 stays 5 for "on"), a display mode takes
    // the mode element that holds it or a new one at the end of the list.
    void SetChoices(const SaverSettings& choices);

    // The saver's step at the start of a full-screen run: reads every value
    // into settings (which holds the defaults), replaces values the program
    // cannot use by their defaults in settings and in the document, and
    // advances the rotation. Returns one plain sentence per replaced value.
    std::vector<std::string> BeginRun(SaverSettings& settings);

    bool MayWrite() const { return mayWrite_; }
    // The document in TinyXML's layout, to the chosen file; E_FAIL without
    // writing while MayWrite is false.
    HRESULT Save(const SettingsFileChoice& file) const;
    std::string Text() const;

    const TiXmlDocument& Document() const { return document_; }

private:
    TiXmlDocument document_;
    std::string problem_;
    bool mayWrite_ = true;
    // An unreadable file is still where the next Save writes.
    mutable bool setAside_ = false;
};

// Where a replaced unreadable settings file is kept: "settings.xml.unreadable".
std::string UnreadableCopyPath(const std::string& path);
