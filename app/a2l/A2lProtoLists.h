#pragma once
// List helpers of the A2L export: model lists into repeated message fields, in model order.
#include <cstddef>
#include <string>

#include <google/protobuf/repeated_field.h>

#include "app/a2l/A2lProtoExporter.h"

namespace a2lproto {

// One element per record, filled by `fill(record, element)`.
template <class List, class Message, class Fill>
void AddAll(const List& records, google::protobuf::RepeatedPtrField<Message>* out, Fill fill) {
    out->Reserve(out->size() + static_cast<int>(records.size()));
    for (const auto& r : records) fill(r, *out->Add());
}

// One empty element per entry of a list whose records carry nothing.
template <class List, class Message>
void AddEmpty(const List& records, google::protobuf::RepeatedPtrField<Message>* out) {
    for (std::size_t i = 0; i < records.size(); ++i) out->Add();
}

template <class List>
void AddTexts(const List& texts, google::protobuf::RepeatedPtrField<std::string>* out) {
    out->Reserve(out->size() + static_cast<int>(texts.size()));
    for (const auto& t : texts) out->Add(A2lProtoExporter::Utf8Text(t));
}

template <class Number, class List>
void AddNumbers(const List& values, google::protobuf::RepeatedField<Number>* out) {
    out->Reserve(out->size() + static_cast<int>(values.size()));
    for (const auto& v : values) out->Add(static_cast<Number>(v));
}

}  // namespace a2lproto
