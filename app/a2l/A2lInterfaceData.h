#pragma once
// The module's CCP and XCP interface descriptions. Every IF_DATA block of a module is
// offered to both readers (A2LParser::GenerateAsap1bCcp and A2LParser::GenerateAsap1bXcp),
// which fill these records in place. Their content is filled in by the CCP/XCP reading;
// until then they are empty and the readers take nothing from the block.

struct A2lAsap1bCCP {};

struct A2lAsap1bXCP {};
