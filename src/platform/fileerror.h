// The error of a file that cannot be read or written, for the platform's file routines
// and every window that reads or writes files.
#pragma once

#include "platform/errors.h"

// The message names the file and the reason.
class EFileError : public EktError {
public:
    using EktError::EktError;
};
