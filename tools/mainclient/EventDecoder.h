// Reads the events the web process sends: decompresses a data packet's
// payload into one record and decodes its header and payload into a JSON
// object with the record's fields by name (texts as strings, the UTF-16
// page title included). Records that do not match their layout are still
// shown, with a "problem" field saying what is wrong, so that a person or a
// test sees exactly what arrived.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mainclient {

// zlib one-call decompression, bounded by the largest record; empty on failure.
std::optional<std::vector<uint8_t>> DecompressRecord(const std::vector<uint8_t>& payload);

// An event as printed: keys keep the order they were added in.
using EventJson = nlohmann::ordered_json;

// {"event": name, "code": n, "id": objId, "flags": n, ...payload fields}
EventJson DecodeEventRecord(const std::vector<uint8_t>& record);

} // namespace mainclient
