#pragma once

// How the hub and its collaborators publish a value: replaced only when it differs, then its own
// signal and the owner's `changed` fire. True when it did.
template <typename T, typename Owner>
bool publishValue(T& field, const T& value, Owner& owner, void (Owner::*signal)())
{
    if (field == value) {
        return false;
    }
    field = value;
    emit(owner.*signal)();
    emit owner.changed();
    return true;
}

// The same for a value nobody watches on its own: only the owner's `changed` fires.
template <typename T, typename Owner>
bool publishValue(T& field, const T& value, Owner& owner)
{
    if (field == value) {
        return false;
    }
    field = value;
    emit owner.changed();
    return true;
}
