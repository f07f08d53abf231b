/*
 * Anchors the interface's vtable here by defining its virtual destructor.
 */
#include "Services/Search/SearchModel.h"

SearchModel::~SearchModel() = default;
