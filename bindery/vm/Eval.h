#pragma once
// A small expression evaluator: numbers and byte strings, variables after "$",
// one-argument functions, evaluated while parsed. Names are resolved through a
// pair of hooks; every failure is a status code.
#include "bindery/base/Export.h"

struct _ExprValue {
    int type;  // 0 number, 1 string
    union {
        double number;
        struct {
            int length;    // bytes in use, without the terminating zero
            int capacity;  // bytes available for text, without the terminating zero
            char* text;    // always zero-terminated
        } str;
    };
};

typedef int (*EvalFunc)(const _ExprValue* arg, void* context, _ExprValue* result);

struct EvalHooks {
    EvalFunc (*get_func)(const char* name, void* context);
    int (*get_variable)(const char* name, void* context, _ExprValue* result);
};

enum EvalStatus {
    EVAL_OK = 0,
    EVAL_ILLEGAL_CHARACTER = 1,
    EVAL_INVALID_LITERAL = 2,
    EVAL_LITERAL_OUT_OF_RANGE = 3,
    EVAL_NAME_TOO_LONG = 4,
    EVAL_UNEXPECTED_CHARACTER = 5,
    EVAL_EXPECTED_TERM = 6,
    EVAL_STACK_OVERFLOW = 7,
    EVAL_UNDEFINED_FUNCTION = 8,
    EVAL_UNDEFINED_VARIABLE = 9,
    EVAL_EXPECTED_OPEN_BRACKET = 10,
    EVAL_EXPECTED_CLOSE_BRACKET = 11,
    EVAL_OUT_OF_MEMORY = 12,
};

// On status 0 result holds the value; otherwise it is left as the caller set it.
BINDERY_API int eval_execute(const char* text, const EvalHooks* hooks, void* context, _ExprValue* result);
BINDERY_API const EvalHooks* eval_default_hooks();
BINDERY_API const char* eval_result_to_string(int status);

BINDERY_API EvalFunc default_get_func(const char* name, void* context);
BINDERY_API int default_get_variable(const char* name, void* context, _ExprValue* result);

BINDERY_API void expr_value_init(_ExprValue* v);
BINDERY_API void expr_value_set_number(_ExprValue* v, double number);
// Stores a copy of length bytes; 12 when memory cannot be had.
BINDERY_API int expr_value_set_string(_ExprValue* v, const char* bytes, int length);
BINDERY_API double expr_value_get_number(const _ExprValue* v);
BINDERY_API const char* expr_value_get_string(const _ExprValue* v);
BINDERY_API void expr_value_clear(_ExprValue* v);
// Number to text: integral values below 2^63 as integers, others "%lf"; at most 63 characters.
BINDERY_API void number_to_string(double number, char* buffer, unsigned size);
