/*
 * Maps each result code to a string literal, which the caller can keep without copying or freeing.
 */
#include "app/a2l/A2lResultCode.h"

const char* A2lResultCodeText(A2lResultCode code) {
    switch (code) {
    case A2lResultCode::OK: return "OK";
    case A2lResultCode::FAIL: return "FAIL";
    case A2lResultCode::NOT_SUPPORT: return "NOT_SUPPORT";
    case A2lResultCode::PARAM_IN: return "PARAM_IN";
    case A2lResultCode::FILE_ACCESS: return "FILE_ACCESS";
    case A2lResultCode::A2L_SYNTAX: return "A2L_SYNTAX";
    case A2lResultCode::GENERATE_BLOCK: return "GENERATE_BLOCK";
    case A2lResultCode::RECORD_LAYOUT_ERR: return "RECORD_LAYOUT_ERR";
    case A2lResultCode::DATA_BUFFER_TOO_SMALL: return "DATA_BUFFER_TOO_SMALL";
    case A2lResultCode::CONVERSION_ERR: return "CONVERSION_ERR";
    }
    // Reached by a value that matches no case, such as an integer 42 cast to the enum.
    return "UNKNOWN";
}
