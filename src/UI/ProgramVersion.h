#pragma once

namespace Ostrel {

// The program's version as windows and the change-log marker file show it.
inline constexpr char kProgramVersion[] = "2.1.0.2";
// When this program was built, as "Dec 18 2020" and "11:52:28".
inline constexpr char kBuildDate[] = __DATE__;
inline constexpr char kBuildTime[] = __TIME__;

} // namespace Ostrel
