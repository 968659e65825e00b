#include "net/ZQ2SocketLink.h"

#include <sys/socket.h>

#include <algorithm>

namespace ZQ2 {

int32_t SocketLink::SendTo(const sockaddr_in& to, const uint8_t* data, int32_t length) {
    if (handle < 0) return -1;
    return int32_t(sendto(handle, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int32_t SocketLink::ReceiveFrom(sockaddr_in* from, uint8_t* buffer, int32_t size) {
    if (handle < 0) return -1;
    socklen_t fromLength = sizeof *from;
    // MSG_TRUNC gives the datagram's real length, so a cut one is known.
    return int32_t(
        recvfrom(handle, buffer, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(from), &fromLength));
}

int32_t SocketLink::SendBatch(LinkDatagram* datagrams, int32_t count) {
    mmsghdr headers[kMaxBatch];
    iovec parts[kMaxBatch];
    int32_t whole = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kMaxBatch, count - done);
        for (int32_t i = 0; i < n; ++i) {
            LinkDatagram& datagram = datagrams[done + i];
            parts[i] = {datagram.data, size_t(datagram.length)};
            headers[i] = {};
            headers[i].msg_hdr.msg_name = &datagram.address;
            headers[i].msg_hdr.msg_namelen = sizeof datagram.address;
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = handle < 0 ? -1 : sendmmsg(handle, headers, unsigned(n), 0);
        if (sent <= 0) {
            // The batch stops at a datagram that fails: that one alone, for
            // its own result, and the rest go on.
            LinkDatagram& failed = datagrams[done++];
            const int32_t length = failed.length;
            failed.length = SendTo(failed.address, failed.data, length);
            whole += failed.length == length;
            continue;
        }
        for (int32_t i = 0; i < sent; ++i) {
            LinkDatagram& datagram = datagrams[done + i];
            whole += int32_t(headers[i].msg_len) == datagram.length;
            datagram.length = int32_t(headers[i].msg_len);
        }
        done += sent;
    }
    return whole;
}

int32_t SocketLink::ReceiveBatch(LinkDatagram* datagrams, int32_t count, int32_t size) {
    if (handle < 0) return 0;
    mmsghdr headers[kMaxBatch];
    iovec parts[kMaxBatch];
    count = std::min(count, kMaxBatch);
    for (int32_t i = 0; i < count; ++i) {
        parts[i] = {datagrams[i].data, size_t(size)};
        headers[i] = {};
        headers[i].msg_hdr.msg_name = &datagrams[i].address;
        headers[i].msg_hdr.msg_namelen = sizeof datagrams[i].address;
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    // On a non-blocking socket the call returns what waits, up to count: a
    // short batch means the socket is empty.
    const int got = recvmmsg(handle, headers, unsigned(count), MSG_TRUNC, nullptr);
    if (got <= 0) return 0;
    for (int32_t i = 0; i < got; ++i) {
        // MSG_TRUNC in the result flags marks a datagram cut to fit; its
        // length is then the full one, above size.
        const bool cut = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) || headers[i].msg_len > unsigned(size);
        datagrams[i].length = cut ? std::max(size + 1, int32_t(std::min<unsigned>(headers[i].msg_len, 0x7FFFFFFF)))
                                  : int32_t(headers[i].msg_len);
    }
    return got;
}

}  // namespace ZQ2
