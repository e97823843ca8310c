/*
 * Cuts the incoming bytes into messages and puts the matching prefix on replies. Feed alternates
 * between collecting the 4 prefix bytes and taking the body, and keeps its place in members
 * between calls, so a read may end anywhere in a message. Bytes past the end of one message begin
 * the next within the same call.
 */
#include "framing.h"

#include <algorithm>
#include <cstring>

namespace vostrane::host {

void FrameDecoder::Feed(std::string_view bytes, std::vector<Frame>& frames) {
    while (!bytes.empty()) {
        if (!m_inBody) {
            const std::size_t take = std::min(sizeof m_header - m_headerHave, bytes.size());
            std::memcpy(m_header + m_headerHave, bytes.data(), take);
            m_headerHave += take;
            bytes.remove_prefix(take);
            if (m_headerHave < sizeof m_header) return;
            m_headerHave = 0;
            std::uint32_t length = 0;
            std::memcpy(&length, m_header, sizeof length);
            m_remaining = length;
            // A length of 1048576 is still held; 1048577 is skipped, though m_remaining counts its
            // body down all the same.
            m_skipping = length > kMaxRequestBytes;
            m_body.clear();
            if (m_skipping) {
                Frame frame;
                frame.tooLong = true;
                frame.length = length;
                frames.push_back(std::move(frame));
            } else {
                m_body.reserve(length);
            }
            m_inBody = length != 0;
            // An empty body has no bytes to complete it below, so its frame is given here.
            if (!m_inBody && !m_skipping) frames.push_back(Frame{std::string(), false, 0});
            continue;
        }
        const std::size_t take = std::min<std::size_t>(m_remaining, bytes.size());
        if (!m_skipping) m_body.append(bytes.data(), take);
        bytes.remove_prefix(take);
        m_remaining -= std::uint32_t(take);
        if (m_remaining != 0) return;
        m_inBody = false;
        if (!m_skipping) {
            Frame frame;
            frame.length = std::uint32_t(m_body.size());
            frame.body = std::move(m_body);
            frames.push_back(std::move(frame));
        }
        // A moved-from string has unspecified contents, so the next message gets a fresh one.
        m_body = std::string();
    }
}

std::string EncodeFrame(std::string_view body) {
    const auto length = std::uint32_t(body.size());
    std::string framed(sizeof length, '\0');
    std::memcpy(&framed[0], &length, sizeof length);
    framed.append(body);
    return framed;
}

}  // namespace vostrane::host
