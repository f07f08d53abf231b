#include "App/AppModel.h"

#include "Support/Log.h"

// The user's edits of prep notes, kept in notes.json.

void AppModel::loadNoteEdits() {}

void AppModel::forgetNoteEdits() {}
