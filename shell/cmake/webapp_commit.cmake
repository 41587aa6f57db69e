# Writes the commit id that names the packed web application to OUT, for assetpack: GIVEN when the build setting
# names one, else the commit checked out at ROOT, else nothing, so that assetpack names a digest of the files (a
# source tarball). Uncommitted changes do not change the id: a build names the commit its work rests on.
# Runs on every build, so that a new commit reaches the program without a fresh configure, and rewrites OUT only
# when the id changed, so that an unchanged id packs nothing again.
# Usage: cmake -DROOT=<project folder> -DGIVEN=<id or empty> -DGIT=<git program or empty> -DOUT=<file> -P …

set(id "")
if(GIVEN)
  set(id "${GIVEN}")
elseif(GIT AND EXISTS "${ROOT}/.git")
  # Only the project's own checkout counts (".git" is a file in a worktree); sources unpacked inside some other
  # repository have none and take the digest.
  execute_process(COMMAND "${GIT}" -C "${ROOT}" rev-parse --verify "HEAD^{commit}"
    RESULT_VARIABLE status OUTPUT_VARIABLE head ERROR_VARIABLE error
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(id "${head}")
  else()
    message(WARNING "no commit id from ${ROOT} (${error}); the web application is named by a digest of its files")
  endif()
endif()

set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL "${id}\n")
  file(WRITE "${OUT}" "${id}\n")
endif()
