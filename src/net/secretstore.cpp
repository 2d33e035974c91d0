/*
 * Defines the interface's only non-pure virtual function, its destructor, out of line.
 */
#include "secretstore.h"

SecretStore::~SecretStore() = default;
