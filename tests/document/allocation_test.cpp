/*
 * Checks that taking in and parsing desktop documents makes no heap allocation. The first test
 * proves that the counter moves at all, without which a count of zero would mean nothing; the
 * second reads it around a loop of accepted and refused bodies.
 */
#include "allocation_counter.h"
#include "desktop_state.h"
#include "document_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(DesktopAllocation, CounterSeesHeapUse)
{
    const std::size_t before = allocationCount();
    void *volatile block = std::malloc(16);
    std::free(block);
    auto object = std::make_unique<std::string>(64, 'x');
    EXPECT_GE(allocationCount() - before, 2u);
}

TEST(DesktopAllocation, IntakeAndParseAllocateNothing)
{
    const std::string bodies[] = {
        joinLines(codeLines(177)),
        joinLines(idleLines()),
        joinLines(withLine(codeLines(21), DocumentLine::Status, "connecting")),
        joinLines(idleLines()) + "\n",
        std::string(kDesktopBodyLimit + 1, '1'),
    };
    auto buffer = std::make_unique<DesktopBuffer>();
    DesktopState state;
    int accepted = 0;

    // Bodies, buffer and state exist before this reading, so their own allocations stay out of the
    // difference.
    const std::size_t before = allocationCount();
    for (const std::string &body : bodies) {
        if (desktopIntake(std::span<const char>(body.data(), body.size()), *buffer)
            && desktopParse(buffer->data(), state))
            ++accepted;
    }
    const std::size_t allocations = allocationCount() - before;

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(accepted, 2);
}

} // namespace
