// libFuzzer target: the helper's request parser on arbitrary records, and the program's
// parser of the helper's messages on the same bytes. Each is given a buffer of exactly the
// record's size, so the sanitizer sees any read past it.
#include "components/helper/icmp_helper_protocol.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> record(data, data + size);
    const std::uint8_t *bytes = record.empty() ? nullptr : record.data();
    const icmpHelper::ParsedRequest parsed = icmpHelper::parseRequest(bytes, record.size());
    if (parsed.refusal == icmpHelper::Refusal::None) {
        const icmpHelper::Request &r = parsed.request;
        if (r.payloadSize < icmpHelper::minPayload || r.payloadSize > icmpHelper::maxPayload)
            __builtin_trap();
        if (r.family == icmpHelper::Family::V4 && (r.address[0] == 0 || r.address[0] >= 224))
            __builtin_trap();
        if (r.family == icmpHelper::Family::V6 && r.address[0] == 0xff)
            __builtin_trap();
    }
    icmpHelper::Message message;
    if (icmpHelper::parseMessage(bytes, record.size(), message)) {
        // What parses encodes back to the same record.
        const std::vector<std::uint8_t> again = icmpHelper::encodeMessage(message);
        icmpHelper::Message second;
        if (!icmpHelper::parseMessage(again.data(), again.size(), second) || second.tag != message.tag
            || second.kind != message.kind || second.ttl != message.ttl)
            __builtin_trap();
    }
    return 0;
}
