#pragma once

// What a provider's sign-in check found, in this order.
enum class ConnectionState {
    checking,     // no result yet
    missing,      // the program was not found
    disconnected, // found but not signed in, or its status was unreadable
    subscription, // signed in with a subscription account
    otherAccount, // signed in some other way
};
