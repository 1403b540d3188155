<?xml version="1.0" encoding="UTF-8"?>
<!-- Patient summary: each patient's details, the details of each visit and a short list of its charges.
     What a physician reads: names, codes with their descriptions, dates. A field without a value is
     left out with its label; the record keys of the report are not shown. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="html" encoding="UTF-8"/>

    <xsl:template match="/patients">
        <html>
            <head><title>Patient Summary</title></head>
            <body>
                <img src="logo"/>
                <h2>Patient Summary</h2>
                <xsl:apply-templates select="patient"/>
                <xsl:if test="not(patient)"><p>No patient.</p></xsl:if>
            </body>
        </html>
    </xsl:template>

    <!-- One labelled row, or none when the value is empty. -->
    <xsl:template name="row">
        <xsl:param name="label"/>
        <xsl:param name="value"/>
        <xsl:if test="string-length(normalize-space($value)) &gt; 0">
            <tr>
                <td bgcolor="#e8eef6" width="40%"><b><xsl:value-of select="$label"/></b></td>
                <td><xsl:value-of select="$value"/></td>
            </tr>
        </xsl:if>
    </xsl:template>

    <!-- A diagnosis line of a charge, when the charge has that diagnosis. -->
    <xsl:template name="diagnosis">
        <xsl:param name="code"/>
        <xsl:param name="text"/>
        <xsl:if test="string-length($code) &gt; 0">
            <br/>Diagnosis <b><xsl:value-of select="$code"/></b><xsl:text> </xsl:text><xsl:value-of select="$text"/>
        </xsl:if>
    </xsl:template>

    <xsl:template match="patient">
        <h3>
            <xsl:value-of select="@lastname"/>
            <xsl:if test="string-length(@lastname) &gt; 0 and string-length(@firstname) &gt; 0">, </xsl:if>
            <xsl:value-of select="@firstname"/>
        </h3>
        <table border="1" cellspacing="0" cellpadding="3" width="100%">
            <xsl:call-template name="row"><xsl:with-param name="label">Account</xsl:with-param><xsl:with-param name="value" select="@account"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Date of birth</xsl:with-param><xsl:with-param name="value" select="@dob"/></xsl:call-template>
            <xsl:call-template name="row">
                <xsl:with-param name="label">Gender</xsl:with-param>
                <xsl:with-param name="value"><xsl:choose><xsl:when test="@gender = '1'">Male</xsl:when><xsl:otherwise>Female</xsl:otherwise></xsl:choose></xsl:with-param>
            </xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Phone</xsl:with-param><xsl:with-param name="value" select="@phone"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Allergies</xsl:with-param><xsl:with-param name="value" select="@allergies"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Medical history</xsl:with-param><xsl:with-param name="value" select="@pmsh"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Doctor</xsl:with-param><xsl:with-param name="value" select="@doctor"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Charging physician</xsl:with-param><xsl:with-param name="value" select="@charging_physician"/></xsl:call-template>
        </table>
        <xsl:apply-templates select="visits/visit"/>
    </xsl:template>

    <xsl:template match="visit">
        <h4>Visit</h4>
        <table border="1" cellspacing="0" cellpadding="3" width="100%">
            <xsl:call-template name="row"><xsl:with-param name="label">Complaint</xsl:with-param><xsl:with-param name="value" select="@complaint"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Type</xsl:with-param><xsl:with-param name="value" select="@type"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Location</xsl:with-param><xsl:with-param name="value" select="@location"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Room</xsl:with-param><xsl:with-param name="value" select="@room"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Date of admission</xsl:with-param><xsl:with-param name="value" select="@doa"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Discharge date</xsl:with-param><xsl:with-param name="value" select="@dischargedate"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Referring</xsl:with-param><xsl:with-param name="value" select="@referring"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Assistant</xsl:with-param><xsl:with-param name="value" select="@assistant"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Primary care physician</xsl:with-param><xsl:with-param name="value" select="@pcp"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Medication</xsl:with-param><xsl:with-param name="value" select="@medication"/></xsl:call-template>
            <xsl:call-template name="row"><xsl:with-param name="label">Notes</xsl:with-param><xsl:with-param name="value" select="@notes"/></xsl:call-template>
        </table>
        <h4>Charges</h4>
        <xsl:choose>
            <xsl:when test="charges/charge">
                <ul>
                    <xsl:for-each select="charges/charge">
                        <li>
                            <b><xsl:value-of select="@procdate"/></b>: <b><xsl:value-of select="@cpt_desc1"/></b>
                            <xsl:text> </xsl:text><xsl:value-of select="@cpt_desc2"/>
                            <xsl:if test="string-length(@mod_desc1) &gt; 0">
                                <br/>Modifier <b><xsl:value-of select="@mod_desc1"/></b><xsl:text> </xsl:text><xsl:value-of select="@mod_desc2"/>
                            </xsl:if>
                            <xsl:call-template name="diagnosis"><xsl:with-param name="code" select="@icd1_desc1"/><xsl:with-param name="text" select="@icd1_desc2"/></xsl:call-template>
                            <xsl:call-template name="diagnosis"><xsl:with-param name="code" select="@icd2_desc1"/><xsl:with-param name="text" select="@icd2_desc2"/></xsl:call-template>
                            <xsl:call-template name="diagnosis"><xsl:with-param name="code" select="@icd3_desc1"/><xsl:with-param name="text" select="@icd3_desc2"/></xsl:call-template>
                            <xsl:call-template name="diagnosis"><xsl:with-param name="code" select="@icd4_desc1"/><xsl:with-param name="text" select="@icd4_desc2"/></xsl:call-template>
                            <xsl:if test="string-length(normalize-space(@attending)) &gt; 0">
                                <br/>Attending: <xsl:value-of select="@attending"/>
                            </xsl:if>
                            <xsl:if test="string-length(normalize-space(@responsibility)) &gt; 0">
                                <br/>Responsibility: <xsl:value-of select="@responsibility"/>
                            </xsl:if>
                        </li>
                    </xsl:for-each>
                </ul>
            </xsl:when>
            <xsl:otherwise><p>No charges.</p></xsl:otherwise>
        </xsl:choose>
    </xsl:template>
</xsl:stylesheet>
