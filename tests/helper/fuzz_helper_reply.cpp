// libFuzzer target: the helper's judgement of what its raw sockets receive, on arbitrary
// packets, control messages and names. Input layout: 1 byte of settings, 2 bytes of control
// length, 1 byte of name length, then the control bytes, the name bytes and the packet,
// each copied into a buffer of exactly its size.
#include "components/helper/icmp_helper_protocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t settings = data[0];
    std::size_t controlLength = (std::size_t(data[1]) << 8 | data[2]) % 512;
    std::size_t nameLength = data[3] % 64;
    data += 4;
    size -= 4;
    controlLength = std::min(controlLength, size);
    nameLength = std::min(nameLength, size - controlLength);
    const std::vector<std::uint8_t> control(data, data + controlLength);
    const std::vector<std::uint8_t> name(data + controlLength, data + controlLength + nameLength);
    const std::vector<std::uint8_t> packet(data + controlLength + nameLength, data + size);

    icmp::Received received;
    received.data = packet.empty() ? nullptr : packet.data();
    received.length = packet.size();
    received.flags = (settings & 16) ? 0x20 : 0;
    received.control = control.empty() ? nullptr : control.data();
    received.controlLength = control.size();
    received.name = name.empty() ? nullptr : name.data();
    received.nameLength = name.size();
    const icmpHelper::Family family = (settings & 1) ? icmpHelper::Family::V6 : icmpHelper::Family::V4;
    const icmpHelper::Reply reply = icmpHelper::parseReply(family, 0x1234, received);
    if (reply.valid) {
        if (reply.ttl < -1 || reply.ttl > 255)
            __builtin_trap();
        // The token lies inside the packet.
        if (reply.tokenLength && (reply.token < packet.data() || reply.token + reply.tokenLength > packet.data() + packet.size()))
            __builtin_trap();
        std::uint8_t destination[16] = {127, 0, 0, 1};
        std::uint8_t token[icmp::tokenSize];
        std::memset(token, 0xa5, sizeof token);
        icmpHelper::answers(reply, family, destination, token);
    }
    return 0;
}
