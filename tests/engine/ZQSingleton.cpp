/*
 * Checks that a scoped guard publishes a pointer for its type and, on destruction, restores
 * whatever was published before. Guards nest, so inner ones must end first: null, main, stand_in,
 * main, null.
 */
#include "engine/core/ZQSingleton.h"

#include <gtest/gtest.h>

namespace {

struct Service {
    int id;
};

TEST(ZQSingleton, PublishedForTheGuardsLifetimeAndTheEarlierOneComesBack) {
    EXPECT_EQ(ZQSingleton<Service>::Get(), nullptr);
    Service main{1};
    {
        ZQSingleton<Service> published(&main);
        EXPECT_EQ(ZQSingleton<Service>::Get(), &main);
        Service stand_in{2};
        {
            ZQSingleton<Service> test(&stand_in);
            EXPECT_EQ(ZQSingleton<Service>::Get(), &stand_in);
        }
        EXPECT_EQ(ZQSingleton<Service>::Get(), &main);
        // Another type's pointer is its own.
        EXPECT_EQ(ZQSingleton<const Service>::Get(), nullptr);
    }
    EXPECT_EQ(ZQSingleton<Service>::Get(), nullptr);
}

}  // namespace
