/*
 * Tests how desktopIntake copies a request body into the fixed buffer that desktopParse then
 * reads. The cases cover the length limits, the terminator put behind the body and bodies that
 * already contain a NUL.
 */
#include "desktop_state.h"
#include "document_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The largest matrix padded through the notice line to exactly length bytes.
std::string largestDocument(std::size_t length)
{
    // The result has the exact length only while codeLines leaves the notice empty, since the
    // padding replaces that line. A length below the unpadded size would wrap the subtraction.
    DocumentLines lines = codeLines(177);
    const std::size_t unpadded = joinLines(lines).size();
    return joinLines(withLine(std::move(lines), DocumentLine::Notice, std::string(length - unpadded, 'n')));
}

bool intake(const std::string &body, DesktopBuffer &buffer)
{
    return desktopIntake(std::span<const char>(body.data(), body.size()), buffer);
}

TEST(DesktopIntake, LengthLimits)
{
    auto buffer = std::make_unique<DesktopBuffer>();
    // A new buffer is zeroed, so without this fill the NUL expected at index 1 would be there even
    // if intake wrote none.
    buffer->fill('z');

    EXPECT_FALSE(intake("", *buffer));

    ASSERT_TRUE(intake("x", *buffer));
    EXPECT_EQ((*buffer)[0], 'x');
    EXPECT_EQ((*buffer)[1], '\0');
    DesktopState state;
    EXPECT_FALSE(desktopParse(buffer->data(), state));

    EXPECT_FALSE(intake(largestDocument(kDesktopBodyLimit + 1), *buffer));
}

TEST(DesktopIntake, BodyOfTheLimitReachesTheParser)
{
    auto buffer = std::make_unique<DesktopBuffer>();
    const std::string body = largestDocument(kDesktopBodyLimit);
    ASSERT_EQ(body.size(), kDesktopBodyLimit);

    ASSERT_TRUE(intake(body, *buffer));
    EXPECT_EQ(buffer->back(), '\0');
    DesktopState state;
    ASSERT_TRUE(desktopParse(buffer->data(), state));
    EXPECT_EQ(state.qrSize, 177);
    EXPECT_EQ(state.qrModules, moduleMatrix(177));
    EXPECT_EQ(state.notice.size(), kDesktopBodyLimit - joinLines(codeLines(177)).size());
}

TEST(DesktopIntake, NulInsideTheBodyIsRefused)
{
    auto buffer = std::make_unique<DesktopBuffer>();
    const std::string document = joinLines(idleLines());
    // First, middle and last byte; the last one replaces the final line feed.
    for (std::size_t index : {std::size_t{0}, document.size() / 2, document.size() - 1}) {
        SCOPED_TRACE(index);
        std::string body = document;
        body[index] = '\0';
        EXPECT_FALSE(intake(body, *buffer));
    }
    EXPECT_FALSE(intake(std::string(1, '\0'), *buffer));
}

} // namespace
