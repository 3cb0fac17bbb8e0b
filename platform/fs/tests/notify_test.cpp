// Change notifications: which changes each filter sees, subfolders (also
// ones made later), re-arming, and a wait on a notification and an event.
#include "win32.h"
#include "kovtestfix.h"

#include <cstdio>
#include <gtest/gtest.h>

using kovtest::TempRoot;

namespace {
bool fired(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
}  // namespace

TEST(ChangeNotify, SizeChangesInTheSubtree) {
  TempRoot root;
  root.write("c/WINDOWS/SYSTEM/old/x", "");
  HANDLE h = FindFirstChangeNotification("C:\\WINDOWS\\SYSTEM", TRUE, FILE_NOTIFY_CHANGE_SIZE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fired(h));
  root.write("c/WINDOWS/SYSTEM/FAX", "job");
  EXPECT_TRUE(fired(h));
  EXPECT_TRUE(fired(h));  // stays signalled until re-armed
  ASSERT_TRUE(FindNextChangeNotification(h));
  EXPECT_FALSE(fired(h));
  // A file renamed in is a size change; one in a subfolder counts too.
  root.write("c/WINDOWS/TEMP/job", "data");
  ASSERT_TRUE(MoveFile("C:\\WINDOWS\\TEMP\\job", "C:\\WINDOWS\\SYSTEM\\old\\FAX2"));
  EXPECT_TRUE(fired(h));
  FindNextChangeNotification(h);
  // A folder made later is watched as well; a name change alone is no size change.
  ASSERT_TRUE(CreateDirectory("C:\\WINDOWS\\SYSTEM\\new", nullptr));
  FindNextChangeNotification(h);
  EXPECT_FALSE(fired(h));
  root.write("c/WINDOWS/SYSTEM/new/FAX3", "more");
  EXPECT_TRUE(fired(h));
  EXPECT_TRUE(FindCloseChangeNotification(h));
  EXPECT_FALSE(FindNextChangeNotification(h));
}

TEST(ChangeNotify, NameChangesAndTheFolderOnly) {
  TempRoot root;
  root.write("c/SPOOL/sub/x", "");
  HANDLE h = FindFirstChangeNotification("C:\\SPOOL", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  root.write("c/SPOOL/sub/y", "in a subfolder");
  EXPECT_FALSE(fired(h));
  root.write("c/SPOOL/S0000001.SPL", "");
  EXPECT_TRUE(fired(h));
  FindNextChangeNotification(h);
  // Writing into an existing file is no name change; deleting it is.
  root.write("c/SPOOL/S0000001.SPL", "more");
  EXPECT_FALSE(fired(h));
  ASSERT_TRUE(DeleteFile("C:\\SPOOL\\S0000001.SPL"));
  // The wait returns the notification's index beside an unsignalled event.
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE both[2] = {ev, h};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_OBJECT_0 + 1);
  CloseHandle(ev);
  CloseHandle(h);
  EXPECT_EQ(FindFirstChangeNotification("C:\\NOWHERE", TRUE, FILE_NOTIFY_CHANGE_SIZE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}
