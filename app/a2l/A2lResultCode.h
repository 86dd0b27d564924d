#pragma once
// Result of the A2L reader and of the A2L signal database.

enum class A2lResultCode : int {
    OK = 0,
    FAIL = 1,
    NOT_SUPPORT = 2,
    PARAM_IN = 3,
    FILE_ACCESS = 4,             // the file cannot be read or is empty
    A2L_SYNTAX = 5,              // the block tree cannot be built
    GENERATE_BLOCK = 6,          // the model cannot be generated from the tree
    RECORD_LAYOUT_ERR = 7,
    DATA_BUFFER_TOO_SMALL = 8,
    CONVERSION_ERR = 9,
};

// The member name of a code ("OK", "A2L_SYNTAX", ...), "UNKNOWN" for any other value.
const char* A2lResultCodeText(A2lResultCode code);
