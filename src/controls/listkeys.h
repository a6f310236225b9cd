// Enter and Delete as a list's commands: the lists of objects open their selected rows on
// Enter and drop (or revoke) them on Delete, instead of each window filtering the keys.
#pragma once

#include <functional>

class QWidget;

// A key press of Return or Enter on List runs Open, of Delete runs Drop; a key whose
// command is empty, a key typed into a control inside the list (an in-place editor), and
// every other key reach the list as before.
void FollowListKeys(QWidget *List, std::function<void()> Open, std::function<void()> Drop);
