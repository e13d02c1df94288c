// libFuzzer target: the ICMP packet parser on arbitrary bytes, control messages and names.
#include "components/ping/icmp_packet.h"

#include <cstring>
#include <vector>

// Input layout: 1 byte of settings, 2 bytes of control length, 1 byte of name length,
// then the control bytes, the name bytes and the packet. Each piece is copied into a
// buffer of exactly its size, so the sanitizer sees any read past what was received.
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

    icmp::Expectation expect;
    expect.family = (settings & 1) ? icmp::Family::V6 : icmp::Family::V4;
    expect.raw = settings & 2;
    expect.answered = settings & 4;
    expect.identifier = 0x1234;
    expect.sequence = (settings & 8) ? 0xffff : 1;
    std::memset(expect.token, 0xa5, sizeof expect.token);
    expect.peer[0] = 127;
    expect.peer[3] = 1;

    icmp::Received received;
    received.data = packet.empty() ? nullptr : packet.data();
    received.length = packet.size();
    received.flags = (settings & 16) ? 0x20 : 0;
    received.control = control.empty() ? nullptr : control.data();
    received.controlLength = control.size();
    received.name = name.empty() ? nullptr : name.data();
    received.nameLength = name.size();
    received.errorQueue = settings & 32;
    const icmp::Outcome outcome = icmp::parse(expect, received);
    if (outcome.verdict == icmp::Verdict::EchoReply && (outcome.ttl < -1 || outcome.ttl > 255))
        __builtin_trap();
    return 0;
}
