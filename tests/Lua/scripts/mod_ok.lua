-- A module that counts how often it ran.
okRuns = (okRuns or 0) + 1
