#pragma once
// A disk of limited room for the files below one folder (DiskRoom.c).
#ifdef __cplusplus
extern "C" {
#endif

// The files below `dir` share `room` bytes from now on; a room below 0 (or no
// folder) lifts the limit.
void DiskRoom_Set(const char* dir, long long room);

#ifdef __cplusplus
}
#endif
