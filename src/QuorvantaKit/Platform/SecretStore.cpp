/*
 * Defines the interface's destructor out of line, so including files need not emit it.
 */
#include "Platform/SecretStore.h"

SecretStore::~SecretStore() = default;
