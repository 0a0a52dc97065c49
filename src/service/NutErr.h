#pragma once

// The error words of the NUT network protocol: a reply "ERR " + word, as
// upsd answers. Named once here, so every reply uses the same spelling.
namespace NutErr {

inline constexpr char kAccessDenied[] = "ACCESS-DENIED";
inline constexpr char kAlreadySslMode[] = "ALREADY-SSL-MODE";
inline constexpr char kAlreadyLoggedIn[] = "ALREADY-LOGGED-IN";
inline constexpr char kAlreadySetPassword[] = "ALREADY-SET-PASSWORD";
inline constexpr char kAlreadySetUsername[] = "ALREADY-SET-USERNAME";
inline constexpr char kCmdNotSupported[] = "CMD-NOT-SUPPORTED";
inline constexpr char kDataStale[] = "DATA-STALE";
inline constexpr char kFailed[] = "FAILED"; // a tracked command that was not carried out
inline constexpr char kFeatureNotConfigured[] = "FEATURE-NOT-CONFIGURED";
inline constexpr char kInvalidArgument[] = "INVALID-ARGUMENT";
inline constexpr char kInvalidPassword[] = "INVALID-PASSWORD";
inline constexpr char kInvalidUsername[] = "INVALID-USERNAME";
inline constexpr char kInvalidValue[] = "INVALID-VALUE";
inline constexpr char kPasswordRequired[] = "PASSWORD-REQUIRED";
inline constexpr char kReadOnly[] = "READONLY";
inline constexpr char kUnknown[] = "UNKNOWN"; // a tracking id never handed out, or forgotten
inline constexpr char kUnknownCommand[] = "UNKNOWN-COMMAND";
inline constexpr char kUnknownUps[] = "UNKNOWN-UPS";
inline constexpr char kUsernameRequired[] = "USERNAME-REQUIRED";
inline constexpr char kVarNotSupported[] = "VAR-NOT-SUPPORTED";

} // namespace NutErr
