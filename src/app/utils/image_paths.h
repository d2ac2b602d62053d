#pragma once

// Which image paths may be read.
//
// An image path that comes from the back end is either an http(s) address or something else (a
// path stored by an older client, possibly a UNC path to another host). Only addresses are
// fetched; a local file is read only when the user picked it in this session.

#include <QString>

// True for an "http://" or "https://" address (any letter case) with a host: the only image paths
// the application downloads (services/image_fetcher.h), and never read as a file.
bool isRemoteImageAddress(const QString& path);

// True when `path` was picked by the user in this run (pickImageFile) and the file still exists.
bool isPickedImageFile(const QString& path);

// Remembers a file as picked by the user (pickImageFile calls it; tests that stand in for the
// dialog may too).
void rememberPickedImageFile(const QString& path);
