# owner: see the folder's files
