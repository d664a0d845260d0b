/* Walks the open design through the DBX connector alone: every component and
 * every attribute, one line each, in the order the connector gives them. */
#include "dbx/dbx32.h"

#include <stdio.h>

int main(void)
{
    int32_t conv = 0;
    int32_t rc = TOpenDesign(0, 16000, "sch", &conv);
    if (rc != DBX_OK) {
        fprintf(stderr, "TOpenDesign: %d\n", (int)rc);
        return 1;
    }
    DesignInfoRecord info;
    rc = TGetDesignInfo(&conv, &info);
    if (rc != DBX_OK) {
        fprintf(stderr, "TGetDesignInfo: %d\n", (int)rc);
        return 1;
    }
    printf("design\t%s\n", info.designName);
    ComponentRecord comp;
    AttributeRecord attr;
    for (rc = TGetFirstComponent(&conv, &comp); rc == DBX_OK; rc = TGetNextComponent(&conv, &comp)) {
        printf("%s\t%s\n", comp.refDes, comp.compType);
        int32_t ra;
        for (ra = TGetFirstCompAttribute(&conv, comp.refDes, &attr); ra == DBX_OK;
             ra = TGetNextCompAttribute(&conv, &attr))
            printf("\t%s\t%s\n", attr.name, attr.value);
        if (ra != DBX_NO_MORE_ITEMS) {
            fprintf(stderr, "attribute walk of %s: %d\n", comp.refDes, (int)ra);
            return 1;
        }
    }
    printf("end\t%d\n", (int)rc);
    return TCloseDesign(&conv, "") == DBX_OK && rc == DBX_NO_MORE_COMPONENTS ? 0 : 1;
}
