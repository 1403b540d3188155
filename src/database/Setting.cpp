/*
 * Defines CSetting's virtual destructor out of line, with default behaviour.
 */
#include "database/Setting.h"

CSetting::~CSetting() = default;
