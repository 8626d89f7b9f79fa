// Total reads of fields of protocol messages: a field that is missing or of
// another type reads as the given fallback, and a value that is not an
// object has no fields, so no message shape can throw. nlohmann's own
// value(), at() and get<>() throw on a wrong type; code that reads what
// Chromium or a page sent uses these instead.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace JsonFields {

using Json = nlohmann::json;

// The field when it is there and an object (an array), else an empty one.
const Json& Object(const Json& object, const char* name);
const Json& Array(const Json& object, const char* name);
std::string Text(const Json& object, const char* name, const std::string& fallback = std::string());
bool Boolean(const Json& object, const char* name, bool fallback = false);
// Integers that fit the type; a float, or an integer out of range, reads as
// the fallback.
int Int(const Json& object, const char* name, int fallback = 0);
int64_t Int64(const Json& object, const char* name, int64_t fallback = 0);
// Any number.
double Number(const Json& object, const char* name, double fallback = 0);
bool Has(const Json& object, const char* name);
// The field itself, or null when object is no object or lacks it.
const Json* Field(const Json& object, const char* name);

// The same for a value itself rather than a field.
bool IsInt(const Json& value);

} // namespace JsonFields
