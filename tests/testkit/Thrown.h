#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace QuorvantaTest {

// The error of type E that `run` throws; any other error, or none, fails the test.
template <typename E>
E thrown(const std::function<void()> &run)
{
    try {
        run();
    } catch (const E &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "other error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "nothing thrown";
    throw std::runtime_error("nothing thrown");
}

} // namespace QuorvantaTest
