#pragma once
// bindery is built with hidden symbols; the classes and functions marked here
// form its interface.
#define BINDERY_API __attribute__((visibility("default")))
