// How the engine layer reads the browser's pipe, without a browser: the
// Base64 codec, the framer that cuts the byte stream into messages (reads
// split anywhere, bounds per kind), the screencast frame's fast road beside
// the full parse, and the client's routing of what it read.
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/chromium/devtools/MessageFramer.h"
#include "platform/engine/chromium/devtools/ScreencastFrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Goes through iterators, not a C string, so that zero bytes inside the text are kept.
std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

TEST(Base64Test, encodes_and_decodes_every_tail_length_and_every_byte_value)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // One, two and three bytes cover the three possible tails: two pads, one pad, none. The last
    // row has a zero byte, hence the explicit length of 3, and its text uses the '/' of the
    // alphabet.
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { std::string("\xff\xfe\x00", 3), "//4A" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::Encode(c.bytes), c.text);
        std::vector<unsigned char> out;
        ASSERT_TRUE(Base64::Decode(c.text, out)) << c.text;
        EXPECT_EQ(out, Bytes(c.bytes)) << c.text;
    }
    // 256 bytes are 85 groups of three and one byte over, so this round trip also ends in a padded
    // tail.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::vector<unsigned char> out;
    ASSERT_TRUE(Base64::Decode(Base64::Encode(all), out));
    EXPECT_EQ(out, Bytes(all));
}

TEST(Base64Test, decoding_accepts_missing_padding_and_refuses_what_no_encoder_writes)
{
    std::vector<unsigned char> out;
    // Two characters carry 12 bits, enough for one byte; three carry 18, enough for two. The
    // length alone tells the tail, so the pads can be left out.
    EXPECT_TRUE(Base64::Decode("Zg", out));
    EXPECT_EQ(out, Bytes("f"));
    EXPECT_TRUE(Base64::Decode("Zm8", out));
    EXPECT_EQ(out, Bytes("fo"));
    // A single character left over, as in "Z" or "Zm9vY", holds only 6 bits and cannot make a
    // byte. The others have a space, a backslash, a quote, a pad in the middle or too many pads.
    for (const char* bad : { "Z", "Zm9vY", "Zm 9v", "Zm9v\\/", "Z=g=", "Zm9\"", "Zm9v====" }) {
        // Old content goes in first, so that the check below proves a refused text empties the
        // output instead of leaving the last result there.
        out = Bytes("old");
        EXPECT_FALSE(Base64::Decode(bad, out)) << bad;
        EXPECT_TRUE(out.empty()) << bad;
    }
}

// Records what the framer hands over.
struct RecordingSink : MessageFramer::Sink {
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, size_t>> dropped;
    // Copies the text, so the record does not depend on the framer's buffer once the call has
    // returned.
    void OnMessage(char* text, size_t length) override { messages.emplace_back(text, length); }
    // Only the start of a dropped message comes here, with the length of the whole message, its
    // ending NUL not counted.
    void OnDropped(std::string_view head, size_t length) override
    {
        dropped.emplace_back(std::string(head), length);
    }
};

// Stops just inside the payload's opening quote, so a test can add filler of whatever length it
// needs.
const std::string kBindingHead = R"({"method":"Runtime.bindingCalled","params":{"name":"b","payload":")";

// Puts a NUL after each message, as the framer expects. An empty message becomes a lone NUL and is
// still reported, as an empty text.
std::string Stream(const std::vector<std::string>& messages)
{
    std::string out;
    for (const std::string& m : messages)
        out += m + '\0';
    return out;
}

TEST(MessageFramerTest, a_stream_split_into_two_reads_at_any_byte_gives_the_same_messages)
{
    const std::vector<std::string> messages
        = { R"({"id":1,"result":{}})", "", std::string(70000, 'x'), R"({"method":"a"})" };
    const std::string stream = Stream(messages);
    // The stream is 70038 bytes long. Cuts go one by one from 0 to 200, then by 997 through the
    // filler to 69990, then one by one to the end, so the short messages and their NULs are cut at
    // each byte. Landing on 69990 follows from the filler's length; after changing that, work the
    // steps out again. The first and last cut also feed an empty read.
    for (size_t cut = 0; cut <= stream.size(); cut += cut < 200 || stream.size() - cut < 200 ? 1 : 997) {
        // The first limit is for calls made by the page, the second for other messages. Both are
        // 1048576 here, well above the 70000 bytes of filler, so nothing is dropped.
        MessageFramer framer({ 1 << 20, 1 << 20 });
        RecordingSink sink;
        framer.Feed(stream.data(), cut, sink);
        framer.Feed(stream.data() + cut, stream.size() - cut, sink);
        ASSERT_EQ(sink.messages, messages) << "cut at " << cut;
        // The stream ends on a NUL, so no unfinished message may stay behind in the buffer.
        EXPECT_EQ(framer.Buffered(), 0u);
    }
}

TEST(MessageFramerTest, byte_by_byte_reads_and_reads_that_end_on_the_nul_give_the_same_messages)
{
    const std::vector<std::string> messages = { R"({"id":1})", R"({"id":2,"result":{"a":"b"}})", "{}" };
    const std::string stream = Stream(messages);
    // The same framer takes both rounds, so the second also shows that the first left no state
    // behind.
    MessageFramer framer({ 1 << 20, 1 << 20 });
    RecordingSink bytes;
    for (char c : stream)
        framer.Feed(&c, 1, bytes);
    EXPECT_EQ(bytes.messages, messages);
    RecordingSink whole;
    // The extra byte is the NUL that c_str() guarantees, so each read holds exactly one message
    // and its end.
    for (const std::string& m : messages)
        framer.Feed(m.c_str(), m.size() + 1, whole);
    EXPECT_EQ(whole.messages, messages);
}

TEST(MessageFramerTest, a_page_call_over_its_bound_is_dropped_unbuffered_and_the_next_message_arrives)
{
    const size_t bound = 100000;
    MessageFramer framer({ bound, 10 * bound });
    RecordingSink sink;
    const std::string head = kBindingHead;
    framer.Feed(head.data(), head.size(), sink);
    const std::string chunk(65536, 'a');
    size_t sent = head.size();
    size_t mostBuffered = 0;
    // Sends 50 x 65536 = 3276800 bytes of one message, far over the bound of 100000, without a NUL
    // in between.
    for (int i = 0; i < 50; ++i) {
        framer.Feed(chunk.data(), chunk.size(), sink);
        sent += chunk.size();
        // Taken after each read, since the buffer could grow for a while and be empty again by the
        // end.
        mostBuffered = std::max(mostBuffered, framer.Buffered());
    }
    // One read carries both the end of the dropped message and the whole of the next, so the
    // framer has to find the NUL while it is skipping and start afresh right behind it.
    const std::string tail = std::string("\"}}") + '\0' + R"({"id":7,"result":{}})" + '\0';
    framer.Feed(tail.data(), tail.size(), sink);
    // Only the three characters that close the JSON belong to the dropped message; its NUL is not
    // counted, nor is the message behind it.
    sent += 3;
    EXPECT_LE(mostBuffered, bound);
    ASSERT_EQ(sink.dropped.size(), 1u);
    EXPECT_EQ(sink.dropped[0].first, head.substr(0, MessageFramer::kHeadBytes));
    EXPECT_EQ(sink.dropped[0].second, sent);
    EXPECT_EQ(sink.messages, std::vector<std::string> { R"({"id":7,"result":{}})" });
}

TEST(MessageFramerTest, each_kind_of_message_has_its_own_bound)
{
    const size_t pageBound = 1000;
    const size_t otherBound = 5000;
    struct Case {
        std::string head;
        size_t length;
        bool kept;
    };
    // A message of exactly the bound is kept and one byte more is dropped. Binding and console
    // calls fall under the page bound, while frames and replies have the larger one. The last row
    // shows that the whole method name counts: bindingCalledX only begins like a page call and
    // gets the other bound.
    const Case cases[] = {
        { kBindingHead, pageBound, true },
        { kBindingHead, pageBound + 1, false },
        { R"({"method":"Runtime.consoleAPICalled","params":{"type":"log","args":[)", pageBound + 1, false },
        { R"({"method":"Page.screencastFrame","params":{"data":")", pageBound + 1, true },
        { R"({"id":12,"result":{"data":")", otherBound, true },
        { R"({"id":12,"result":{"data":")", otherBound + 1, false },
        { R"({"method":"Runtime.bindingCalledX","params":{"name":"b","payload":")", pageBound + 1, true },
    };
    for (const Case& c : cases) {
        // Length means the whole message without its NUL, so the filler is what the head leaves
        // over. The JSON is not closed, so the framer has to choose the bound from the head alone.
        std::string message = c.head + std::string(c.length - c.head.size(), 'z');
        // Reads of 7 bytes split the method name over several reads, so the kind must be found
        // from what has gathered; the other size delivers message and NUL at once.
        for (size_t read : { size_t(7), message.size() + 1 }) {
            MessageFramer framer({ pageBound, otherBound });
            RecordingSink sink;
            std::string stream = message + '\0';
            for (size_t at = 0; at < stream.size(); at += read)
                framer.Feed(stream.data() + at, std::min(read, stream.size() - at), sink);
            EXPECT_EQ(sink.messages.size(), c.kept ? 1u : 0u) << c.head << " " << c.length << " by " << read;
            EXPECT_EQ(sink.dropped.size(), c.kept ? 0u : 1u) << c.head << " " << c.length << " by " << read;
        }
    }
}

// A frame message as Chromium writes it.
std::string FrameMessage(const std::string& base64, int ack = 3, const std::string& session = "S1")
{
    // Two fields are called sessionId: the number inside params, which is read back as ackId, and
    // the string at the top level, which names the session. A reader that mixes them up fails the
    // tests below.
    return R"({"method":"Page.screencastFrame","params":{"data":")" + base64
        + R"(","metadata":{"offsetTop":0,"pageScaleFactor":1,"deviceWidth":300,"deviceHeight":200,)"
          R"("scrollOffsetX":0,"scrollOffsetY":12.5,"timestamp":1797628237.6,"monotonicTimestamp":997.2},)"
          R"("sessionId":)"
        + std::to_string(ack) + R"(},"sessionId":")" + session + R"("})";
}

TEST(ScreencastFrameReaderTest, the_fast_road_reads_chromiums_form_and_leaves_the_data_unparsed)
{
    const std::string jpeg = "\xff\xd8 some jpeg bytes \xff\xd9";
    const std::string message = FrameMessage(Base64::Encode(jpeg), 41, "SESSION");
    ScreencastFrame frame;
    std::string_view base64;
    ASSERT_TRUE(ScreencastFrameReader::ReadFast(message, frame, base64));
    EXPECT_EQ(base64, Base64::Encode(jpeg));
    // The view must point into the message itself, which proves that nothing was copied; it also
    // means that the message has to outlive the view.
    EXPECT_EQ(base64.data(), message.data() + message.find(base64));
    EXPECT_EQ(frame.ackId, 41);
    EXPECT_EQ(frame.sessionId, "SESSION");
    EXPECT_EQ(frame.metadata.deviceWidth, 300);
    EXPECT_EQ(frame.metadata.deviceHeight, 200);
    EXPECT_EQ(frame.metadata.scrollOffsetY, 12.5);
    // Decoding is a step of its own: ReadFast only finds the text, and jpeg is filled here.
    ASSERT_TRUE(ScreencastFrameReader::Decode(base64, frame));
    EXPECT_EQ(frame.jpeg, Bytes(jpeg));
}

TEST(ScreencastFrameReaderTest, the_fast_road_refuses_other_forms_which_the_full_parse_then_reads)
{
    const std::string data = Base64::Encode("abcdef");
    // All of these are valid JSON with the same meaning as the usual form. A refusal by ReadFast
    // therefore says only that the form is unusual, not that the frame is bad.
    const std::string forms[] = {
        // fields in another order
        R"({"method":"Page.screencastFrame","params":{"sessionId":3,"data":")" + data
            + R"(","metadata":{}},"sessionId":"S1"})",
        R"({"params":{"data":")" + data + R"(","metadata":{},"sessionId":3},"method":"Page.screencastFrame","sessionId":"S1"})",
        // white space
        R"({"method": "Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":3},"sessionId":"S1"})",
    };
    for (const std::string& form : forms) {
        ScreencastFrame frame;
        std::string_view base64;
        EXPECT_FALSE(ScreencastFrameReader::ReadFast(form, frame, base64)) << form;
        Json message = Json::parse(form);
        // FromParams sees only the params, so the session from the top level has to be passed in
        // beside them. The parsed message stays in scope until Decode is done, as base64 is a view
        // that owns nothing.
        ASSERT_TRUE(ScreencastFrameReader::FromParams(message["params"], "S1", frame, base64)) << form;
        ASSERT_TRUE(ScreencastFrameReader::Decode(base64, frame));
        EXPECT_EQ(frame.jpeg, Bytes("abcdef"));
        EXPECT_EQ(frame.ackId, 3);
    }
}

TEST(ScreencastFrameReaderTest, a_frame_without_a_whole_number_or_data_is_refused_by_both_roads)
{
    const std::string data = Base64::Encode("abc");
    // In order: the ack number as a string, as a fraction, as an object and left out, then a
    // message that breaks off within the data, and data that is a number.
    const std::string bad[] = {
        R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":"3"},"sessionId":"S"})",
        R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":1.5},"sessionId":"S"})",
        R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":{}},"sessionId":"S"})",
        R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","metadata":{}},"sessionId":"S"})",
        R"({"method":"Page.screencastFrame","params":{"data":")" + data,
        R"({"method":"Page.screencastFrame","params":{"data":7,"sessionId":3},"sessionId":"S"})",
    };
    for (const std::string& message : bad) {
        ScreencastFrame frame;
        std::string_view base64;
        EXPECT_FALSE(ScreencastFrameReader::ReadFast(message, frame, base64)) << message;
        // With exceptions switched off, the message that breaks off gives a discarded value
        // instead of throwing. That is no object, so the check below passes a null Json in place
        // of params it could not look up.
        Json parsed = Json::parse(message, nullptr, false);
        EXPECT_FALSE(ScreencastFrameReader::FromParams(
            parsed.is_object() ? parsed["params"] : Json(), "S", frame, base64))
            << message;
    }
}

// The client's routing of what it reads, fed as if from the pipe.
class DevToolsReceiveTest : public testing::Test {
protected:
    struct Event {
        std::string sessionId;
        std::string method;
        Json params;
    };
    // Both lists are declared before the client whose callbacks write to them, so they are built
    // earlier and destroyed later than it.
    std::vector<Event> events;
    std::vector<ScreencastFrame> frames;
    // Takes three callbacks: one for events, one left empty here, and one for decoded frames.
    // Frames have their own callback, so a frame message must not show up among the events.
    DevToolsClient client {
        [this](const std::string& sessionId, const std::string& method, Json params) {
            events.push_back({ sessionId, method, std::move(params) });
        },
        {}, [this](ScreencastFrame& frame) { frames.push_back(frame); }
    };
    // Cuts the stream into reads of the given size, the last one being whatever remains. The size
    // must be above zero, or the loop would not advance.
    void Receive(const std::string& stream, size_t read)
    {
        for (size_t at = 0; at < stream.size(); at += read)
            client.Receive(stream.data() + at, std::min(read, stream.size() - at));
    }
};

TEST_F(DevToolsReceiveTest, frames_in_any_form_and_split_anywhere_reach_the_frame_sink_decoded)
{
    // As 7 is odd, i * 7 runs through all 256 byte values before it repeats. The 300000 bytes
    // become 400000 characters of Base64, so the message spans several of the smaller reads.
    std::string jpeg(300000, '\0');
    for (size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<char>(i * 7);
    const std::string data = Base64::Encode(jpeg);
    std::string escaped = data;
    // JSON may write '/' as "\/". The search goes on two characters later, past the backslash and
    // the slash just written; one later it would find the same slash again and not end.
    for (size_t at = escaped.find('/'); at != std::string::npos; at = escaped.find('/', at + 2))
        escaped.replace(at, 1, "\\/");
    // Makes sure that the data had a slash at all; otherwise the second frame would equal the
    // first and test nothing new.
    ASSERT_NE(escaped, data);
    // The escaped data cannot go to the decoder as it stands, since that refuses a backslash; it
    // has to be unescaped by the full parse first. The third frame has its fields in another order
    // and no metadata.
    const std::string stream = Stream({
        FrameMessage(data, 1, "S1"),
        FrameMessage(escaped, 2, "S1"),
        R"({"method":"Page.screencastFrame","params":{"sessionId":3,"data":")" + data + R"("},"sessionId":"S2"})",
        R"({"method":"Page.frameStartedLoading","params":{"frameId":"F"},"sessionId":"S1"})",
    });
    // 4093 is no power of two, so its cuts fall at other places than those of 65536; the last size
    // gives everything in one read.
    for (size_t read : { size_t(1) << 16, size_t(4093), stream.size() }) {
        // The client is kept from one read size to the next, so only the records are cleared.
        frames.clear();
        events.clear();
        Receive(stream, read);
        // Stops the test here if a frame is missing, as the lines below index the list.
        ASSERT_EQ(frames.size(), 3u) << "reads of " << read;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(frames[i].ackId, i + 1);
            EXPECT_EQ(frames[i].jpeg, Bytes(jpeg));
        }
        EXPECT_EQ(frames[0].metadata.deviceWidth, 300);
        EXPECT_EQ(frames[2].sessionId, "S2");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].method, "Page.frameStartedLoading");
        EXPECT_EQ(events[0].sessionId, "S1");
    }
}

TEST_F(DevToolsReceiveTest, messages_of_any_shape_are_routed_or_dropped_without_throwing)
{
    // Covers text that is no JSON, JSON that is no object, fields of the wrong type, replies to a
    // command that was not sent, frames without usable data, and deep nesting that is not closed.
    const std::string shapes[] = {
        "", "not json", "[]", "7", "null", R"({"id":"1"})", R"({"id":{}})", R"({"id":1.5,"method":"x"})",
        R"({"id":99,"result":[]})", R"({"id":99,"error":"text"})", R"({"method":7})", R"({"method":"m","params":7})",
        R"({"method":"m","sessionId":[]})", R"({"method":"Page.screencastFrame","params":[]})",
        R"({"method":"Page.screencastFrame","params":{"data":"@@@@","sessionId":1}})",
        R"({"method":"Page.screencastFrame","params":{"data":")",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
    };
    // One client takes all the shapes in turn, five bytes at a time, so a bad message must not
    // spoil the reading of the next.
    for (const std::string& shape : shapes)
        EXPECT_NO_THROW(Receive(shape + '\0', 5)) << shape;
    EXPECT_TRUE(frames.empty());
    // Only the events with a method name got through, with empty params in
    // place of missing or wrong ones.
    ASSERT_EQ(events.size(), 3u);
    // This one had an id of 1.5 as well; with a method name present it still counts as an event.
    // The second event had 7 as its params, and the third a list as its session, which becomes an
    // empty string.
    EXPECT_EQ(events[0].method, "x");
    EXPECT_EQ(events[1].params, Json::object());
    EXPECT_EQ(events[2].sessionId, "");
}

} // namespace
