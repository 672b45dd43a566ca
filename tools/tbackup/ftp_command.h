#pragma once
// `tbackup ftp`: the FTP mirror's connection settings and their test.
//
//   tbackup ftp setup [OPTIONS]   set the settings (no options: show them)
//   tbackup ftp test              log in with the stored settings
//   tbackup ftp log FOLDER [--clear]
//                                 show (and optionally delete) a folder's "ftplog"
//   tbackup ftp sets|upload|update|download|delete
//                                 the mirror of backup sets (ftp_mirror_commands.h)

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& FtpCommand();

// Reports that no FTP server is set up (exit code 10).
int FailNoFtpServer(CommandContext& ctx);

}  // namespace talvo::cli
