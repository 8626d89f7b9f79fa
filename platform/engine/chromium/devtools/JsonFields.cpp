/*
 * Reads named members of a JSON object with a type check, giving the fallback or an empty
 * container when the member is missing or of another type. The readers share one lookup, Field,
 * which also accepts a value that is no object.
 */
#include "platform/engine/chromium/devtools/JsonFields.h"

#include <limits>

namespace JsonFields {

// The pointer leads into object itself and is good only while that lives unchanged.
const Json* Field(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

namespace {

const Json* Find(const Json& object, const char* name)
{
    return Field(object, name);
}

bool FitsInt64(const Json& value)
{
    // is_number_integer is true for unsigned values too, so these are singled out for the range
    // test below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return true;
    return value.is_number_unsigned()
        && value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

} // namespace

const Json& Object(const Json& object, const char* name)
{
    // A static, so the returned reference stays valid after the call.
    static const Json empty = Json::object();
    const Json* v = Find(object, name);
    return v && v->is_object() ? *v : empty;
}

const Json& Array(const Json& object, const char* name)
{
    static const Json empty = Json::array();
    const Json* v = Find(object, name);
    return v && v->is_array() ? *v : empty;
}

std::string Text(const Json& object, const char* name, const std::string& fallback)
{
    const Json* v = Find(object, name);
    return v && v->is_string() ? v->get_ref<const std::string&>() : fallback;
}

bool Boolean(const Json& object, const char* name, bool fallback)
{
    const Json* v = Find(object, name);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

bool IsInt(const Json& value)
{
    if (!FitsInt64(value))
        return false;
    // 3000000000 fits 64 bits but not an int, so Int gives its fallback instead of a wrapped
    // value.
    int64_t i = value.get<int64_t>();
    return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
}

int Int(const Json& object, const char* name, int fallback)
{
    const Json* v = Find(object, name);
    return v && IsInt(*v) ? static_cast<int>(v->get<int64_t>()) : fallback;
}

int64_t Int64(const Json& object, const char* name, int64_t fallback)
{
    const Json* v = Find(object, name);
    return v && FitsInt64(*v) ? v->get<int64_t>() : fallback;
}

double Number(const Json& object, const char* name, double fallback)
{
    const Json* v = Find(object, name);
    // Integers are accepted here as well, while Int and Int64 refuse 3.0.
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool Has(const Json& object, const char* name)
{
    // A member whose value is null counts as present.
    return Find(object, name) != nullptr;
}

} // namespace JsonFields
