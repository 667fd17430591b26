# Rscript ncdf4_reads.R FILE.nc FOLDER: R's ncdf4 reads FILE.nc as xarray read it into FOLDER
# (ncdf4_reads.py): the same numbers, NA where xarray has NaN (a blank field's fill value), the
# same texts, and row sizes that add up to the levels. Status 77 where ncdf4 is not installed.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript ncdf4_reads.R FILE.nc FOLDER")
if (!requireNamespace("ncdf4", quietly = TRUE)) {
  cat("SKIP: R has no ncdf4: install r-cran-ncdf4\n")
  quit(status = 77)
}

nc <- ncdf4::nc_open(args[1])
folder <- args[2]
failures <- 0
fail <- function(...) {
  cat("FAIL:", basename(args[1]), ..., "\n", file = stderr())
  failures <<- failures + 1
}

# The first values where two vectors differ, for the message.
first_differences <- function(got, wanted, differ) {
  at <- head(which(differ), 3)
  paste0("[", at, "] ", format(got[at], digits = 17), " for ", format(wanted[at], digits = 17),
         collapse = ", ")
}

kinds <- read.table(file.path(folder, "variables.txt"), col.names = c("name", "kind"),
                    stringsAsFactors = FALSE)
for (i in seq_len(nrow(kinds))) {
  name <- kinds$name[i]
  wanted <- readLines(file.path(folder, paste0(name, ".txt")), encoding = "UTF-8")
  got <- as.vector(ncdf4::ncvar_get(nc, name))
  if (length(got) != length(wanted)) {
    fail(name, ": ncdf4 reads", length(got), "values, xarray", length(wanted))
    next
  }
  if (kinds$kind[i] == "text") {
    differ <- got != wanted
    if (any(differ)) fail(name, ":", first_differences(got, wanted, differ))
    next
  }
  # Hexadecimal floats: R reads back the very double xarray had.
  blank <- wanted == "NA"
  wanted[blank] <- NA
  wanted <- as.numeric(wanted)
  if (!identical(is.na(got), blank)) {
    fail(name, ": NA at", sum(is.na(got)), "values, xarray's NaN at", sum(blank),
         first_differences(got, wanted, is.na(got) != blank))
    next
  }
  differ <- got[!blank] != wanted[!blank]
  if (any(differ)) {
    fail(name, ":", sum(differ), "values differ:",
         first_differences(got[!blank], wanted[!blank], differ))
  }
}

row_size <- ncdf4::ncvar_get(nc, "row_size")
levels <- nc$dim[["obs"]]$len
if (sum(row_size) != levels) fail("row_size adds up to", sum(row_size), "of", levels, "levels")
ncdf4::nc_close(nc)
quit(status = if (failures > 0) 1 else 0)
