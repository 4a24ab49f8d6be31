// Every text of the shell-link module, in one place: the messages of its
// MSLinkErrors and the debug records the writer hands to the logging facade.
// Names as in every module's texts: MSG_ a message, FORM_ a fixed piece of a
// message completed at run time, DEBUG_ a debug record.
#pragma once

#include <string_view>

namespace mslnk::texts {

// Why a source is refused (accept_source, mslnk/paths.hpp).
inline constexpr std::string_view MSG_UNC_PATH =
    "source is a network (UNC) path; shortcuts are made only to local paths with a drive letter";
inline constexpr std::string_view MSG_DEVICE_PATH =
    "source is a device or verbatim (\\\\.\\, \\\\?\\) path; shortcuts are made only to paths with a drive letter";
inline constexpr std::string_view MSG_ROOTED_WITHOUT_DRIVE =
    "source is rooted but has no drive letter; shortcuts are made only to paths with a drive letter";
inline constexpr std::string_view MSG_DRIVE_RELATIVE_PATH =
    "source is relative to a drive's current directory; an absolute path with a drive letter is required";
inline constexpr std::string_view MSG_RELATIVE_PATH =
    "source is a relative path; an absolute path with a drive letter is required";
inline constexpr std::string_view MSG_NO_PARENT = "source has no parent directory";
inline constexpr std::string_view MSG_RESERVED_NAME = "source names a reserved device";
inline constexpr std::string_view MSG_FINAL_NAME_NOT_UNICODE =
    "the final name of the source is not valid Unicode";

// Why a shortcut is not written at a target (target_refusal,
// mslnk/paths.hpp, and ShellLink::write_file): a place the launcher's
// current directory would decide, a device, a pipe, or a file that is no
// shortcut.
inline constexpr std::string_view MSG_TARGET_RELATIVE_PATH = "target is a relative path";
inline constexpr std::string_view MSG_TARGET_DRIVE_RELATIVE_PATH =
    "target is relative to a drive's current directory";
inline constexpr std::string_view MSG_TARGET_ROOTED_WITHOUT_DRIVE = "target is rooted but has no drive letter";
inline constexpr std::string_view MSG_TARGET_DEVICE_PATH = "target is in the device namespace";
inline constexpr std::string_view MSG_TARGET_RESERVED_NAME = "target names a reserved device";
inline constexpr std::string_view MSG_TARGET_PIPE = "target is a named pipe or mailslot";
inline constexpr std::string_view MSG_TARGET_NOT_A_FILE = "target exists and is not a file on a disk";
inline constexpr std::string_view MSG_TARGET_NOT_A_SHORTCUT = "target exists and is not a shortcut";

// What the ID list cannot name (LinkTargetIDList::from_path).
inline constexpr std::string_view MSG_NO_DRIVE_ROOT =
    "source path does not start with a drive letter and a root separator";
inline constexpr std::string_view MSG_NOTHING_BELOW_ROOT = "source path names nothing below its drive root";
inline constexpr std::string_view MSG_ID_LIST_TOO_LONG = "source path is too long for a shell link ID list";

// What the file format cannot carry (ShellLink::to_bytes). A string's
// refusal is FORM_STRING + the string's name + FORM_NOT_ASCII or
// FORM_TOO_LONG.
inline constexpr std::string_view MSG_LINK_INFO =
    "the shortcut is marked as having LinkInfo, which cannot be written";
inline constexpr std::string_view FORM_STRING = "the ";
inline constexpr std::string_view FORM_NOT_ASCII = " is not ASCII and the shortcut is not marked as Unicode";
inline constexpr std::string_view FORM_TOO_LONG = " is too long for a shell link string";

// Debug records of the writer, with their target.
inline constexpr std::string_view DEBUG_TARGET = "mslnk";
inline constexpr std::string_view DEBUG_HEADER = "Writing header...";
inline constexpr std::string_view DEBUG_NAME = "Name is marked as present. Writing.";
inline constexpr std::string_view DEBUG_RELATIVE_PATH = "Relative path is marked as present. Writing.";
inline constexpr std::string_view DEBUG_WORKING_DIR = "Working dir is marked as present. Writing.";
inline constexpr std::string_view DEBUG_ARGUMENTS = "Arguments are marked as present. Writing.";
inline constexpr std::string_view DEBUG_ICON_LOCATION = "Icon Location is marked as present. Writing.";

}  // namespace mslnk::texts
