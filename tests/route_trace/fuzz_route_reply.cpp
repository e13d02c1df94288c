// libFuzzer target: the route trace's answer parser over arbitrary bytes.
#include "components/route_trace/route_reply.h"

#include <cstring>
#include <vector>

#include <sys/socket.h>

// The first byte picks the family, the socket kind and whether the bytes are an error-queue
// entry; the next two split the rest into data, control messages and name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t mode = data[0];
    route_trace::ProbeSocket socket;
    socket.family = (mode & 1) ? icmp::Family::V6 : icmp::Family::V4;
    socket.raw = mode & 2;
    socket.identifier = 0x1234;
    std::memset(socket.target, 7, sizeof socket.target);
    std::memset(socket.token, 9, sizeof socket.token);
    const std::size_t rest = size - 3;
    const std::size_t dataLength = rest ? data[1] % (rest + 1) : 0;
    const std::size_t controlLength = (rest - dataLength) ? data[2] % (rest - dataLength + 1) : 0;
    const std::uint8_t *p = data + 3;
    // Copies give the parser buffers of exactly these sizes, so that a read past one is seen.
    std::vector<std::uint8_t> packet(p, p + dataLength);
    std::vector<std::uint8_t> control(p + dataLength, p + dataLength + controlLength);
    std::vector<std::uint8_t> name(p + dataLength + controlLength, p + rest);
    icmp::Received received;
    received.data = packet.data();
    received.length = packet.size();
    received.control = control.empty() ? nullptr : control.data();
    received.controlLength = control.size();
    received.name = name.empty() ? nullptr : name.data();
    received.nameLength = name.size();
    received.errorQueue = mode & 4;
    received.flags = (mode & 8) ? MSG_TRUNC : 0;
    const route_trace::Answer answer = route_trace::parseAnswer(socket, received);
    if (answer.kind != route_trace::AnswerKind::None && answer.reason != icmp::Reason::None)
        __builtin_trap();
    return 0;
}
