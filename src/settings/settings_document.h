// The settings document's reading and rotation, apart from the file, so
// that tests can drive them with documents of their own.
#pragma once

#include "settings/settings.h"

#include <tinyxml.h>

#include <string>
#include <vector>

// Reads an integer attribute as TinyXML's QueryIntAttribute scans it
// (leading blanks, optional sign, digits up to the first other character).
// False, and value unchanged, for a missing attribute, text that does not
// begin with a number, or a number outside 32 bits.
bool ReadIntAttribute(const TiXmlElement* element, const char* name, int& value);

// The whole text of the attribute (blanks around it aside) as an integer
// within 32 bits, as elements of our own are read: "30fps", "2.5" and
// "1e300" are no numbers. False, and value unchanged, otherwise.
bool ReadWholeIntAttribute(const TiXmlElement* element, const char* name, int& value);

// Reads every value the document holds into settings, without the rotation
// step: sceneIndex is 0 when the file asks for the rotation.
void ReadSettingsValues(const TiXmlDocument& document, SaverSettings& settings);

// Reads every value the document holds into settings, replaces a display
// mode or scene the program cannot use by its default (in settings and in
// the document, one sentence each into notes when given) and advances the
// rotation (writing `last` into the document when the rotation is on). A
// value read otherwise than its text says (a number and more, no number,
// one beyond an int) is one sentence in notes too.
void ApplySettingsDocument(TiXmlDocument& document, SaverSettings& settings,
                           std::vector<std::string>* notes = nullptr);

// A document that holds the given values, for a first run without a file.
void BuildDefaultSettingsDocument(TiXmlDocument& document, const SaverSettings& settings);

// The document in the layout TiXmlDocument::SaveFile prints.
std::string PrintSettingsDocument(const TiXmlDocument& document);
