#!/bin/sh
# The launcher's place in the program's resources while the build has no launcher: it
# says so and starts nothing.
echo "TBScheduler: this build carries no launcher" >&2
exit 0
