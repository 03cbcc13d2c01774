#pragma once
// The host's guard against interruption.
//
// A call killed half-way must not leave its working files or half-written
// outputs behind, yet the libraries install no signal handlers, and what a
// signal handler may do is far too little to clean up. So the host splits
// in two before it does anything else: a child process runs the command,
// and the parent only waits. On SIGINT, SIGTERM or SIGHUP the parent kills
// the child outright, so nothing more can be written while it cleans up,
// removes what the call left, and exits with 128 + the signal number.
//
// What the call leaves lies in two places:
// - Working files in the temporary folder: the parent makes a private
//   folder there and gives it to the child as TMPDIR, so every working file
//   of the libraries lands in it. It goes, with everything in it, however
//   the call ends.
// - Files beside the user's files, all in the folders of the command's
//   path arguments: the libraries' sibling working files, which carry the
//   child's process id (tn::IsSiblingWorkName), and the outputs and named
//   working files the call created there (those whose names begin with the
//   title of a path argument). The parent opens and lists these folders
//   before the call, and removes, in the folders it opened, only regular
//   files of this user that were not there before.
//
// SIGXFSZ is ignored in both, so a write past the file-size limit fails with
// EFBIG and the call's own error paths clean up. A signal that was ignored
// when the host started (nohup, a background job) stays ignored.

namespace host {

// Returns in the child, which goes on to run the command; the parent never
// returns (it exits with the child's status, or 128 + the signal number).
// When no child can be made, returns and the command runs unguarded.
void SuperviseCall(int argc, char** argv);

}  // namespace host
