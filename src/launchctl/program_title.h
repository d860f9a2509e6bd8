#pragma once

// The connector's name as its user knows it, for what the desktop and the
// user's manager show of the job.
inline constexpr char kProgramTitle[] = "Zorva 随行连接器";
// What the job is, as a desktop's list of login programs describes it.
inline constexpr char kJobSummary[] = "登录时启动 Zorva 随行连接器的后台服务";
