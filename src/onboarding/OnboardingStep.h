#pragma once

// The steps of the first-run tour, in order.
enum class OnboardingStep { welcome, account, agents, permissions, automation, launch, finish };
